#include "platform/db/catalog.h"

namespace corvane::db {

// PostgreSQL texts giving the same rows, list texts and order as the SQL Server ones.
// Fixed-width columns are varchar domains holding blank-padded values, so "||" keeps the
// padding as T-SQL "+" does on char columns; comparisons trim trailing blanks on both
// sides, as SQL Server compares char values, and match the schema's rtrim() indexes.
// Sorts name the "C" collation so that the order is the byte order SQL Server's binary
// and SQLite's sorts give whatever the database's own collation, and NULLS LAST keeps
// SQLite's place for nulls in a descending sort.
const Catalog& postgresCatalog() {
    static const Catalog catalog(
        QStringLiteral("postgres"),
        {
            {"qrUnit",
             "select code,namee,code||' '||name as list,nameesingle,\n"
             "       name from units"},
            // The rate as T-SQL's convert(char(10), float) writes it: six significant
            // digits, no trailing zeros (13 as "13", 13.5 as "13.5").
            {"qrHscode",
             "select\n"
             "   code,substr(code,1,12)\n"
             "     ||case when coalesce(drawback_rate,0)=0 then '0'\n"
             "            else cast(trim_scale(round(cast(drawback_rate as numeric),\n"
             "                 cast(5-floor(log(abs(cast(drawback_rate as numeric)))) as int)))\n"
             "                 as text) end||' '\n"
             "     ||name as list,\n"
             "     coalesce(drawback_rate,0) as drawback_rate\n"
             "   from    hscode"},
            {"qrtrade_method",
             "select code,code||name as list,numc_prefix,trade_attribute\n"
             " from trade_method"},
            {"qrTrade_method_new",
             "select code,code||name as list,numc_prefix,trade_attribute\n"
             " from trade_method"},
            {"qrParameter", "select * from running_parameter"},
            {"qrNotes",
             "select\n"
             "    code,note\n"
             " from    document_notes\n"
             "  where rtrim(site)='order'\n"
             "    or rtrim(coalesce(site,''))=''"},
            {"qrFactory",
             "select code,code||name as list,name\n"
             " from factory\n"
             " where (rtrim(coalesce(departcode,''))='')\n"
             "    or  (departcode like :departcode)\n"
             " order by code collate \"C\""},
            {"qrcorp", "select *,code||' '||name_ch as list from corp_set"},
            {"qrSign_picture",
             "select sign_picture from User_sign_picture\n"
             "where rtrim(code)=rtrim(:para1)"},
            {"qrUsers", "select * from users"},
            {"qrSalers",
             "select UserId,Username,UserId||' '||Username as list from users\n"
             "where upper(classid)='S'\n"
             "order by userid collate \"C\""},
            {"qrDepts",
             "select DeptId,deptname,DeptId||' '||Deptname as list from dept\n"
             "where  upper(classid)='B'\n"
             "order by deptid collate \"C\""},
            {"QrS_Master",
             "select trade_method,tel,fax,\n"
             "   isdrawback,  saler\n"
             "   from contracta\n"
             "   where rtrim(numc)=rtrim(:numc)"},
            {"QrS_Detail",
             "select goodno,chinese_description,\n"
             "   quantity,unit, buy_price,\n"
             "   hscode,drawback_rate,Isprint_quantity,\n"
             "   sequence,\n"
             "   b.comments,\n"
             "   isprint_goodno\n"
             " from contractb  b,contracta a\n"
             "   where rtrim(b.numc)=rtrim(:numc)\n"
             "   and rtrim(b.numc)=rtrim(a.numc)\n"
             " order by sequence"},
            {"ordernoExists", "select count(*) from ordera where rtrim(orderno)=rtrim(:orderno)"},
            {"releaseOrderno",
             "delete from orderno_inuse_table where rtrim(orderno)=rtrim(:orderno)"},
            // The session runs in the client's time zone, so this is the server's clock on
            // the workstation's wall time, to the millisecond the columns keep.
            {"serverNow", "select localtimestamp(3) as \"current_date\""},
            {"salerDept", "  select dept as dept from users where rtrim(userid)=rtrim(:saler4) "},
            {"qrKey.select",
             "  select    orderno,    rtrim(orderno)"
             "     ||case rtrim(coalesce(backup_n,''))        when '' then '  '        when 'Z' "
             "then 'WX'        when 'X' then ' X'        else backup_n||' '      end"
             "     ||case rtrim(coalesce(sign_depart_manager,'')) when '' then ' ' else '*' end"
             "      ||case rtrim(coalesce(sign_checker,'')) when '' then ' ' else '$' end"
             "      ||case rtrim(coalesce(sign_general_manager,'')) when '' then ' ' else '#' "
             "end"
             "     ||case rtrim(complete) when '1' then 'F' else ' ' end     ||numc"
             " as orderno_list "},
            {"qrKey.from", "     from  ordera "},
            {"qrKey.whereC", "  where (1=1) "},
            {"qrKey.whereD", "   where (rtrim(depart)=rtrim(:depart2)) "},
            {"qrKey.whereS", "  where (rtrim(saler)=rtrim(:scope_code)) "},
            {"qrKey.order",
             " order by (case when substr(orderno,7,1)>'2' then '0'||substr(orderno,7,1) "
             "               else substr(orderno,7,2)   "
             "          end ||substr(orderno,3,3)     "
             "         ||case when substr(orderno,7,1)>'2' then substr(orderno,8,6)  "
             "            else substr(orderno,9,6)   "
             "         end) collate \"C\" desc nulls last"},
            {"QrSourceNo.select", "  select   numc from contracta "},
            {"QrSourceNo.order",
             " order by (substr(numc,1,4)||saler||substr(numc,6,5)) collate \"C\" desc nulls "
             "last "},
            // Server functions: markers named after the parameters, outputs as columns.
            {"proc.get_next_orderno_n",
             "select out_orderno from get_next_orderno_n(:user_code, :head)"},
            {"proc.order_update_compare",
             "select order_update_compare(:update_numc, :user_name, :apply_to_depart_manager, "
             ":apply_to_general_manager, :apply_to_on_duty, :valid_contract) as \"RETURN_VALUE\""},
            {"proc.order_update_archieve",
             "select order_update_archieve(:update_numc, :user_name) as \"RETURN_VALUE\""},
            {"proc.get_password_display", "select i from get_password_display(:password)"},
        });
    return catalog;
}

}  // namespace corvane::db
