#include "platform/db/catalog.h"
#include "platform/db/statements.h"

namespace corvane::db {

// What SQLite writes differently from the portable texts: number formatting, the clock,
// and sorts (SQLite's are byte order already).
const Catalog& sqliteCatalog() {
    // The key list's sort key of a row: period group, department, serial.
    static const QString key = QStringLiteral(
        "case when substr(orderno,7,1) between '3' and '9' then '0'||substr(orderno,7,1)"
        " else substr(orderno,7,2) end ||substr(orderno,3,3)"
        " ||case when substr(orderno,7,1) between '3' and '9' then substr(orderno,8,6)"
        " else substr(orderno,9,6) end");
    static const Catalog catalog(
        QStringLiteral("sqlite"),
        {
            // printf('%g') writes a float as T-SQL's convert(char(10), float) does:
            // 13 as "13", 13.5 as "13.5", six significant digits.
            {stmt::qrHscode,
             "select\n"
             "   code,substr(code,1,12)\n"
             "     ||rtrim(printf('%g',ifnull(drawback_rate,0)))||' '\n"
             "     ||name as list,\n"
             "     ifnull(drawback_rate,0) as drawback_rate\n"
             "   from    hscode"},
            {stmt::qrFactory,
             "select code,code||name as list,name\n"
             " from factory\n"
             " where (rtrim(ifnull(departcode,''))='')\n"
             "    or  (departcode like :departcode)\n"
             " order by code"},
            // The signature numbers are read with the rest: on the user's own files the client
            // checks the signature password.
            {stmt::qrUsers, "select * from users"},
            {stmt::qrSalers,
             "select UserId,Username,UserId||' '||Username as list from users\n"
             "where upper(classid)='S'\n"
             "order by userid"},
            {stmt::qrDepts,
             "select DeptId,deptname,DeptId||' '||Deptname as list from dept\n"
             "where  upper(classid)='B'\n"
             "order by deptid"},
            // The stored datetime form, on this machine's clock.
            {stmt::serverNow,
             "select strftime('%Y-%m-%d %H:%M:%f','now','localtime') as \"current_date\""},
            // The notice's send time on this machine's clock, in the stored datetime form.
            {stmt::signNotice,
             "insert into bbs(title,fromwho,content,sendtime,userid,alluser)\n"
             " values(:title,:fromwho,:content,strftime('%Y-%m-%d %H:%M:%f','now','localtime'),"
             ":userid,'N')"},
            // contract_fingerprint() is the embedded engine's own, added to the connection.
            {stmt::signFingerprint,
             "insert into contract_signature(orderno,level,signer,signed_at,fingerprint)\n"
             " select orderno,:level,:signer,strftime('%Y-%m-%d %H:%M:%f','now','localtime'),"
             "contract_fingerprint(orderno)\n"
             " from ordera where rtrim(orderno)=rtrim(:orderno)"},
            {stmt::historyFingerprints,
             "select archive_no,archive_fingerprint(orderno,archive_no) as fingerprint\n"
             " from backup_ordera where rtrim(orderno)=rtrim(:orderno) order by archive_no desc"},
            {stmt::recordReleasedOrderno,
             "insert into orderno_released(orderno,user_code,host,issued,released)\n"
             " select r.orderno,r.user_code,r.host,r.issued,"
             "strftime('%Y-%m-%d %H:%M:%f','now','localtime')\n"
             " from orderno_inuse_table r where rtrim(r.orderno)=rtrim(:orderno)\n"
             " and not exists (select 1 from ordera a\n"
             "  where rtrim(substr(a.orderno,1,5)||substr(a.orderno,7))"
             "=rtrim(substr(r.orderno,1,5)||substr(r.orderno,7)))"},
            {stmt::schemaVersionTable,
             "select count(*) from sqlite_master where type='table' and name='corvane_schema'"},
            // The period group is one character only when it is "3" to "9" (2003 to 2009);
            // letter groups (2030 on) are two and sort above "29".
            {stmt::qrKeyOrder,
             " order by case when substr(orderno,7,1) between '3' and '9' "
             "then '0'||substr(orderno,7,1) "
             "               else substr(orderno,7,2)   "
             "          end ||substr(orderno,3,3)     "
             "         ||case when substr(orderno,7,1) between '3' and '9' "
             "then substr(orderno,8,6)  "
             "            else substr(orderno,9,6)   "
             "         end desc"},
            // A row's place by its stored number: the key list's order, then the number.
            {stmt::qrKeyAfter, keySeek(key, QStringLiteral("orderno"), true)},
            {stmt::qrKeyBefore, keySeek(key, QStringLiteral("orderno"), false)},
            {stmt::qrKeyTie, ", orderno"},
            {stmt::qrKeyReverse, " order by " + key + ", orderno desc"},
            // The number's own index finds the few numbers a number begins; the blank range
            // is for the odd number stored with leading blanks.
            {stmt::qrKeyPrefix,
             " and (orderno >= :prefix and orderno < :prefix_end or orderno >= ' ' and orderno <"
             " '!') and substr(ltrim(orderno),1,:prefix_length)=:prefix"},
            {stmt::QrSourceNoOrder, " order by substr(numc,1,4)||saler||substr(numc,6,5) desc "},
            // round() takes halves away from zero, as a conversion to numeric(15,2) does.
            {stmt::insertAllPriceValues,
             "buy_price ,case upper(rtrim(Isprint_quantity))\n"
             "when 'Y' then round(buy_price*quantity,2)\n"
             "else buy_price end ,\n"},
        },
        &portableCatalog());
    return catalog;
}

}  // namespace corvane::db
