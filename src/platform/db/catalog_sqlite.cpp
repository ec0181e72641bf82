#include "platform/db/catalog.h"

namespace corvane::db {

// SQLite texts giving the same rows, list texts and order as the SQL Server ones.
// Fixed-width values are stored blank-padded, so "||" keeps the padding as T-SQL "+"
// does on char columns; comparisons trim trailing blanks on both sides, as SQL Server
// compares char values. The rtrim() expressions match the schema's expression indexes.
const Catalog& sqliteCatalog() {
    static const Catalog catalog(
        QStringLiteral("sqlite"),
        {
            {"qrUnit",
             "select code,namee,code||' '||name as list,nameesingle,\n"
             "       name from units"},
            // printf('%g') writes a float as T-SQL's convert(char(10), float) does:
            // 13 as "13", 13.5 as "13.5", six significant digits.
            {"qrHscode",
             "select\n"
             "   code,substr(code,1,12)\n"
             "     ||rtrim(printf('%g',ifnull(drawback_rate,0)))||' '\n"
             "     ||name as list,\n"
             "     ifnull(drawback_rate,0) as drawback_rate\n"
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
             "    or rtrim(ifnull(site,''))=''"},
            {"qrFactory",
             "select code,code||name as list,name\n"
             " from factory\n"
             " where (rtrim(ifnull(departcode,''))='')\n"
             "    or  (departcode like :departcode)\n"
             " order by code"},
            {"qrcorp", "select *,code||' '||name_ch as list from corp_set"},
            {"qrSign_picture",
             "select sign_picture from User_sign_picture\n"
             "where rtrim(code)=rtrim(:para1)"},
            {"qrUsers", "select * from users"},
            {"qrSalers",
             "select UserId,Username,UserId||' '||Username as list from users\n"
             "where upper(classid)='S'\n"
             "order by userid"},
            {"qrDepts",
             "select DeptId,deptname,DeptId||' '||Deptname as list from dept\n"
             "where  upper(classid)='B'\n"
             "order by deptid"},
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
            // The stored datetime form, on this machine's clock.
            {"serverNow",
             "select strftime('%Y-%m-%d %H:%M:%f','now','localtime') as \"current_date\""},
            {"salerDept", "  select dept as dept from users where rtrim(userid)=rtrim(:saler4) "},
            {"qrKey.select",
             "  select    orderno,    rtrim(orderno)"
             "     ||case rtrim(ifnull(backup_n,''))        when '' then '  '        when 'Z' "
             "then 'WX'        when 'X' then ' X'        else backup_n||' '      end"
             "     ||case rtrim(ifnull(sign_depart_manager,'')) when '' then ' ' else '*' end"
             "      ||case rtrim(ifnull(sign_checker,'')) when '' then ' ' else '$' end"
             "      ||case rtrim(ifnull(sign_general_manager,'')) when '' then ' ' else '#' end"
             "     ||case rtrim(complete) when '1' then 'F' else ' ' end     ||numc"
             " as orderno_list "},
            {"qrKey.from", "     from  ordera "},
            {"qrKey.whereC", "  where (1=1) "},
            {"qrKey.whereD", "   where (rtrim(depart)=rtrim(:depart2)) "},
            {"qrKey.whereS", "  where (rtrim(saler)=rtrim(:scope_code)) "},
            {"qrKey.order",
             " order by case when substr(orderno,7,1)>'2' then '0'||substr(orderno,7,1) "
             "               else substr(orderno,7,2)   "
             "          end ||substr(orderno,3,3)     "
             "         ||case when substr(orderno,7,1)>'2' then substr(orderno,8,6)  "
             "            else substr(orderno,9,6)   "
             "         end desc"},
            {"QrSourceNo.select", "  select   numc from contracta "},
            {"QrSourceNo.order", " order by substr(numc,1,4)||saler||substr(numc,6,5) desc "},
        });
    return catalog;
}

}  // namespace corvane::db
