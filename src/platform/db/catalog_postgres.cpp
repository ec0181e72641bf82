#include "platform/db/catalog.h"
#include "platform/db/statements.h"

namespace corvane::db {

// What PostgreSQL writes differently from the portable texts. Fixed-width columns are
// varchar domains holding blank-padded values, so the portable texts' "||" and rtrim()
// comparisons read them as they read SQLite's. Sorts name the "C" collation so that the order is
// the byte order SQL Server's binary and SQLite's sorts give whatever the database's own collation,
// and NULLS LAST keeps SQLite's place for nulls in a descending sort.
const Catalog& postgresCatalog() {
    // The key list's sort key of a row: period group, department, serial, in byte order.
    static const QString key = QStringLiteral(
        "(case when substr(orderno,7,1) collate \"C\" between '3' and '9' then"
        " '0'||substr(orderno,7,1) else substr(orderno,7,2) end ||substr(orderno,3,3)"
        " ||case when substr(orderno,7,1) collate \"C\" between '3' and '9' then"
        " substr(orderno,8,6) else substr(orderno,9,6) end) collate \"C\"");
    static const Catalog catalog(
        QStringLiteral("postgres"),
        {
            // The rate as T-SQL's convert(char(10), float) writes it: six significant
            // digits, no trailing zeros (13 as "13", 13.5 as "13.5").
            {stmt::qrHscode,
             "select\n"
             "   code,substr(code,1,12)\n"
             "     ||case when coalesce(drawback_rate,0)=0 then '0'\n"
             "            else cast(trim_scale(round(cast(drawback_rate as numeric),\n"
             "                 cast(5-floor(log(abs(cast(drawback_rate as numeric)))) as int)))\n"
             "                 as text) end||' '\n"
             "     ||name as list,\n"
             "     coalesce(drawback_rate,0) as drawback_rate\n"
             "   from    hscode"},
            {stmt::qrFactory,
             "select code,code||name as list,name\n"
             " from factory\n"
             " where (rtrim(coalesce(departcode,''))='')\n"
             "    or  (departcode like :departcode)\n"
             " order by code collate \"C\""},
            // Every column but the signature numbers, which the module's login may not read:
            // the server checks the signer.
            {stmt::qrUsers,
             "select UserID,UserName,PassWord,Dept,classId,default_access_range,\n"
             "       default_access_object,default_access_action,default_no,\n"
             "       run_expense_rate1,run_expense_rate2,Title,EName,Email,Tel,Fax,Notes\n"
             " from users"},
            {stmt::qrSalers,
             "select UserId,Username,UserId||' '||Username as list from users\n"
             "where upper(classid)='S'\n"
             "order by userid collate \"C\""},
            {stmt::qrDepts,
             "select DeptId,deptname,DeptId||' '||Deptname as list from dept\n"
             "where  upper(classid)='B'\n"
             "order by deptid collate \"C\""},
            // The session runs in the client's time zone, so this is the server's clock on
            // the workstation's wall time, to the millisecond the columns keep.
            {stmt::serverNow, "select localtimestamp(3) as \"current_date\""},
            {stmt::signNotice,
             "insert into bbs(title,fromwho,content,sendtime,userid,alluser)\n"
             " values(:title,:fromwho,:content,localtimestamp(3),:userid,'N')"},
            // contract_fingerprint_text() over the archive rows of each copy: the same
            // canonical text from the same helpers, so the two cannot write it differently.
            {stmt::historyFingerprints,
             "select a.archive_no,\n"
             " encode(sha256(convert_to('H|' || concat_ws('|', fp_text(a.orderno), "
             "fp_text(a.numc),\n"
             "  fp_text(a.trade_method), fp_text(a.depart), fp_text(a.saler), fp_text(a.inputer),\n"
             "  fp_time(a.inputdate), fp_text(a.sign_site), fp_time(a.signdate), "
             "fp_text(a.supplier),\n"
             "  fp_text(a.telephone), fp_text(a.fax), fp_number(a.total_quantity),\n"
             "  fp_number(a.total_amount), fp_text(a.comments), fp_text(a.IsDrawback),\n"
             "  fp_number(a.total_drawback_Amount), fp_text(a.general_terms))\n"
             "  || coalesce((select string_agg(chr(10) || l.t, '' order by l.sequence, l.t collate "
             "\"C\")\n"
             "   from (select b.sequence,\n"
             "     'L|' || concat_ws('|', fp_text(b.goodno), fp_text(b.IsPrint_Goodno),\n"
             "      fp_int(b.sequence), fp_text(b.chinese_description), fp_number(b.quantity),\n"
             "      fp_text(b.unit), fp_number(b.price), fp_number(b.amount), fp_text(b.hscode),\n"
             "      fp_number(b.drawback_rate), fp_text(b.comments), fp_text(b.CommentsNoPrint),\n"
             "      fp_text(b.IsPrint_quantity)) as t\n"
             "    from backup_orderb b\n"
             "    where rtrim(b.orderno) = rtrim(a.orderno) and b.archive_no = a.archive_no) l), "
             "''),\n"
             "  'UTF8')), 'hex') as fingerprint\n"
             " from backup_ordera a where rtrim(a.orderno)=rtrim(:orderno)\n"
             " order by a.archive_no desc"},
            {stmt::signFingerprint,
             "insert into contract_signature(orderno,level,signer,signed_at,fingerprint)\n"
             " select orderno,:level,:signer,localtimestamp(3),contract_fingerprint(orderno)\n"
             " from ordera where rtrim(orderno)=rtrim(:orderno)"},
            {stmt::recordReleasedOrderno,
             "insert into orderno_released(orderno,user_code,host,issued,released)\n"
             " select r.orderno,r.user_code,r.host,r.issued,localtimestamp(3)\n"
             " from orderno_inuse_table r where rtrim(r.orderno)=rtrim(:orderno)\n"
             " and not exists (select 1 from ordera a\n"
             "  where rtrim(substr(a.orderno,1,5)||substr(a.orderno,7))"
             "=rtrim(substr(r.orderno,1,5)||substr(r.orderno,7)))"},
            {stmt::schemaVersionTable,
             "select count(*) from pg_tables where schemaname=current_schema()"
             " and tablename='corvane_schema'"},
            // The period group is one character only when it is "3" to "9" (2003 to 2009);
            // letter groups (2030 on) are two and sort above "29".
            {stmt::qrKeyOrder,
             " order by (case when substr(orderno,7,1) collate \"C\" between '3' and '9' "
             "then '0'||substr(orderno,7,1) "
             "               else substr(orderno,7,2)   "
             "          end ||substr(orderno,3,3)     "
             "         ||case when substr(orderno,7,1) collate \"C\" between '3' and '9' "
             "then substr(orderno,8,6)  "
             "            else substr(orderno,9,6)   "
             "         end) collate \"C\" desc nulls last"},
            // A row's place by its stored number: the key list's order, then the number.
            {stmt::qrKeyAfter, keySeek(key, QStringLiteral("orderno collate \"C\""), true)},
            {stmt::qrKeyBefore, keySeek(key, QStringLiteral("orderno collate \"C\""), false)},
            {stmt::qrKeyTie, ", orderno collate \"C\""},
            {stmt::qrKeyReverse, " order by " + key + " nulls first, orderno collate \"C\" desc"},
            {stmt::qrKeyPrefix,
             " and substr(ltrim(orderno),1,:prefix_length)=:prefix and ltrim(orderno) collate"
             " \"C\" < :prefix_end"},
            {stmt::QrSourceNoOrder,
             " order by (substr(numc,1,4)||saler||substr(numc,6,5)) collate \"C\" desc nulls "
             "last "},
            // numeric(15,2) takes halves away from zero.
            {stmt::insertAllPriceValues,
             "buy_price ,case upper(rtrim(Isprint_quantity))\n"
             "when 'Y' then cast(buy_price*quantity as numeric(15,2))\n"
             "else buy_price end ,\n"},
            // Server functions: markers named after the parameters, outputs as columns.
            {stmt::procedureCall(stmt::get_next_orderno_n),
             "select out_orderno from get_next_orderno_n(:user_code, :head)"},
            {stmt::procedureCall(stmt::order_update_compare),
             "select order_update_compare(:update_numc, :user_name, :apply_to_depart_manager, "
             ":apply_to_general_manager, :apply_to_on_duty, :valid_contract) as \"RETURN_VALUE\""},
            {stmt::procedureCall(stmt::order_update_archieve),
             "select order_update_archieve(:update_numc, :user_name) as \"RETURN_VALUE\""},
            {stmt::procedureCall(stmt::get_password_display),
             "select i from get_password_display(:password)"},
            {stmt::procedureCall(stmt::sign_password_check),
             "select sign_password_check(:user_code, :password) as accepted"},
            {stmt::procedureCall(stmt::sign_contract),
             "select updated from sign_contract(:level, :orderno, :user_code, :password, "
             ":log_line, :read_backup_n, :read_sign_depart_manager, :read_sign_checker, "
             ":read_sign_general_manager, :read_sign_chairman, :read_inputer, "
             ":read_process_record, :title, :fromwho, :content, :userid)"},
        },
        &portableCatalog());
    return catalog;
}

}  // namespace corvane::db
