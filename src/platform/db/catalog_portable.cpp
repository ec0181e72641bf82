/*
 * Supplies the SQL texts for SQLite and PostgreSQL, keyed by the statement ids in statements.h,
 * and builds them once into a function-local static Catalog. Two helpers generate the repetitive
 * texts. signUpdate wraps a level's assignments in an update that only succeeds when every
 * signature column, the inputer, backup_n and the log still hold the values that were read.
 * standingSignatures unions one select per signing level, so the signature queries can join each
 * standing signer to that signer's latest recorded signature. The other entries are literal texts:
 * some are whole queries, and some are fragments that begin with " and", " where" or " limit".
 */
#include <QStringList>

#include "platform/db/catalog.h"
#include "platform/db/statements.h"

namespace corvane::db {

namespace {

// A signature's update: what the level sets, the log line appended (a log that was null
// starts with one blank), and the approval state the signer was shown. Every signature and
// every amendment appends to the log, so an unchanged log and signature set means nobody
// else acted on the contract since it was read.
QString signUpdate(const char* assignments) {
    // The assignments text lands just before the process_record line with no separator added, so
    // it must end with a comma and newline, as all four callers here do. Each guarded column is
    // trimmed and null-coalesced on both sides, so null, empty and all-blank values count as
    // equal. The log alone is compared untrimmed, so even a change in its trailing blanks stops
    // the update. When anything differs, no row matches and the update changes zero rows instead
    // of failing. Example: " sign_chairman=:user_code,\n" yields "update ordera set\n
    // sign_chairman=:user_code,\n process_record=...". QLatin1String reads the text as Latin-1.
    return QStringLiteral(
               "update ordera set\n%1"
               " process_record=coalesce(process_record,' ')||:log_line\n"
               " where rtrim(orderno)=rtrim(:orderno)\n"
               " and coalesce(rtrim(backup_n),'')=coalesce(rtrim(:read_backup_n),'')\n"
               " and coalesce(rtrim(sign_depart_manager),'')="
               "coalesce(rtrim(:read_sign_depart_manager),'')\n"
               " and coalesce(rtrim(sign_checker),'')=coalesce(rtrim(:read_sign_checker),'')\n"
               " and coalesce(rtrim(sign_general_manager),'')="
               "coalesce(rtrim(:read_sign_general_manager),'')\n"
               " and coalesce(rtrim(sign_chairman),'')=coalesce(rtrim(:read_sign_chairman),'')\n"
               " and coalesce(rtrim(inputer),'')=coalesce(rtrim(:read_inputer),'')\n"
               " and coalesce(process_record,'')=coalesce(:read_process_record,'')")
        .arg(QLatin1String(assignments));
}

// The standing signatures of a contract, one row per level, with the number of the contract
// and the place of the level (depart_manager, checker, general_manager, chairman).
QString standingSignatures(const char* where) {
    // Each level contributes one select over ordera. The where text is spliced in as given, so it
    // must be a boolean condition on ordera's columns. The callers here wrap the joined result in
    // parentheses as derived table s.
    QStringList parts;
    // Each pair holds the level name written into the level column and the ordera column holding
    // that level's signer. The joins below match c.level to these names, so they must equal the
    // values stored in contract_signature.level. The array order fixes the place numbers.
    const char* levels[][2] = {{"depart_manager", "sign_depart_manager"},
                               {"checker", "sign_checker"},
                               {"general_manager", "sign_general_manager"},
                               {"chairman", "sign_chairman"}};
    // This counter is pre-incremented in the loop, so the four levels get places 1 to 4 in array
    // order (depart_manager 1, chairman 4). signatureCheck and signatureMismatches sort their rows
    // on this column.
    int place = 0;
    // QString::arg replaces the lowest-numbered marker still present, so the order of calls
    // matters. The pair call fills %1 and both %2 markers, the number fills %3, and the where text
    // fills %4 last, so no percent sign inside it is ever read as a marker. Rows whose signer
    // column is null or blank are dropped. Example for the checker with where "1=1": "select
    // orderno,'checker' as level,sign_checker as signer,2 as place from ordera where 1=1 and
    // rtrim(coalesce(sign_checker,''))<>''".
    for (const auto& l : levels)
        parts << QStringLiteral(
                     "select orderno,'%1' as level,%2 as signer,%3 as place from ordera"
                     " where %4 and rtrim(coalesce(%2,''))<>''")
                     .arg(QLatin1String(l[0]), QLatin1String(l[1]))
                     .arg(++place)
                     .arg(QLatin1String(where));
    // Each branch carries a different level literal, so rows from different branches can never be
    // equal, and union all returns every row without a duplicate-removing pass. A contract with
    // three standing signatures gives three rows.
    return parts.join(QStringLiteral("\n union all "));
}

}  // namespace

// Texts that SQLite and PostgreSQL read alike, giving the same rows, list texts and order
// as the SQL Server ones. Fixed-width values are stored blank-padded, so "||" keeps the
// padding as T-SQL "+" does on char columns; comparisons trim trailing blanks on both
// sides, as SQL Server compares char values. The rtrim() expressions match the schemas'
// expression indexes.
const Catalog& portableCatalog() {
    // The catalog is built on the first call under C++'s guarded initialization of function-local
    // statics and is never rebuilt. ordernoReserved drops character 6 of the stored number, so
    // 'AB123X0042' is compared as 'AB1230042'. signatureCheck left-joins, so a standing signer
    // with no record still appears with a null time, has_fingerprint 0 and matches 0.
    // signatureMismatches inner-joins and turns a null current fingerprint into '', so that case
    // counts as a mismatch. qrKeySelect turns orderno 'P001', null backup_n, depart manager
    // signed, checker and general manager unsigned, complete '1' and numc 'E9' into 'P001  *
    // FE9'.
    static const Catalog catalog(
        QStringLiteral("portable"),
        {
            {stmt::qrUnit,
             "select code,namee,code||' '||name as list,nameesingle,\n"
             "       name from units"},
            {stmt::qrtrade_method,
             "select code,code||name as list,numc_prefix,trade_attribute\n"
             " from trade_method"},
            {stmt::qrTrade_method_new,
             "select code,code||name as list,numc_prefix,trade_attribute\n"
             " from trade_method"},
            {stmt::qrParameter, "select * from running_parameter"},
            {stmt::qrNotes,
             "select\n"
             "    code,note\n"
             " from    document_notes\n"
             "  where rtrim(site)='order'\n"
             "    or rtrim(coalesce(site,''))=''"},
            {stmt::qrcorp, "select *,code||' '||name_ch as list from corp_set"},
            {stmt::qrSign_picture,
             "select sign_picture from User_sign_picture\n"
             "where rtrim(code)=rtrim(:para1)"},
            {stmt::QrS_Master,
             "select trade_method,tel,fax,\n"
             "   isdrawback,  saler\n"
             "   from contracta\n"
             "   where rtrim(numc)=rtrim(:numc)"},
            {stmt::QrS_Detail,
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
            {stmt::ordernoExists,
             "select count(*) from ordera where rtrim(orderno)=rtrim(:orderno)"},
            {stmt::releaseOrderno,
             "delete from orderno_inuse_table where rtrim(orderno)=rtrim(:orderno)"},
            {stmt::ordernoReserved,
             "select count(*) from orderno_inuse_table\n"
             " where rtrim(substr(orderno,1,5)||substr(orderno,7))=:number\n"
             "   and rtrim(substr(orderno,1,5)||substr(orderno,7))<>:own"},
            {stmt::salerDept,
             "  select dept as dept from users where rtrim(userid)=rtrim(:saler4) "},
            // The ledger reads each number's part after character 6 through the tables'
            // indexes on it.
            {stmt::ledgerContracts,
             "select orderno from ordera\n"
             " where rtrim(substr(orderno,7)) between :tail_from and :tail_to"},
            {stmt::ledgerReserved,
             "select orderno,user_code,host,issued from orderno_inuse_table\n"
             " where rtrim(substr(orderno,7)) between :tail_from and :tail_to"},
            {stmt::ledgerReleased,
             "select orderno,user_code,host,issued,released from orderno_released\n"
             " where rtrim(substr(orderno,7)) between :tail_from and :tail_to"},
            {stmt::ledgerSerials,
             "select period,serial from orderno_serial\n"
             " where period between :period_from and :period_to"},
            {stmt::signChecker,
             signUpdate(" sign_checker=:user_code,\n total_amount_sign=total_amount,\n"
                        " supplier_sign=supplier,\n")},
            {stmt::signChairman, signUpdate(" sign_chairman=:user_code,\n backup_n=:backup_n,\n")},
            {stmt::signGeneralManager,
             signUpdate(" sign_general_manager=:user_code,\n backup_n=:backup_n,\n")},
            {stmt::signDepartManager,
             signUpdate(" sign_depart_manager=:user_code,\n backup_n=:backup_n,\n")},
            // The latest record of each standing signature by the same signer: an amendment
            // archives the records with the signatures, so these are the current cycle's.
            {stmt::signatureCheck,
             "select s.level,s.signer,r.signed_at,\n"
             " case when r.fingerprint is null then 0 else 1 end as has_fingerprint,\n"
             " case when r.fingerprint=contract_fingerprint(s.orderno) then 1 else 0 end as "
             "matches\n"
             " from (" +
                 standingSignatures("rtrim(orderno)=rtrim(:orderno)") +
                 ") s\n"
                 " left join contract_signature r on r.id=(select max(c.id) from "
                 "contract_signature c\n"
                 "  where rtrim(c.orderno)=rtrim(s.orderno) and c.level=s.level\n"
                 "  and rtrim(coalesce(c.signer,''))=rtrim(s.signer))\n"
                 " order by s.place"},
            {stmt::signatureMismatches,
             "select s.orderno,s.level,s.signer,r.signed_at\n"
             " from (" +
                 standingSignatures("1=1") +
                 ") s\n"
                 " join contract_signature r on r.id=(select max(c.id) from contract_signature c\n"
                 "  where rtrim(c.orderno)=rtrim(s.orderno) and c.level=s.level\n"
                 "  and rtrim(coalesce(c.signer,''))=rtrim(s.signer))\n"
                 " where r.fingerprint is not null\n"
                 "  and r.fingerprint<>coalesce(contract_fingerprint(s.orderno),'')\n"
                 " order by s.orderno,s.place"},
            {stmt::signedFingerprint,
             "select fingerprint from contract_signature\n"
             " where rtrim(orderno)=rtrim(:orderno) and fingerprint is not null\n"
             " order by id desc"},
            {stmt::versionHeader,
             "select "
             "supplier,numc,trade_method,sign_site,signdate,inputdate,telephone,fax,total_quantity,"
             "total_amount,IsDrawback,total_drawback_Amount,comments,general_terms\n"
             " from ordera where rtrim(orderno)=rtrim(:orderno)"},
            {stmt::versionLines,
             "select "
             "id,sequence,goodno,chinese_description,quantity,unit,price,amount,drawback_rate,"
             "comments\n"
             " from orderb where rtrim(orderno)=rtrim(:orderno) order by sequence"},
            {stmt::versionArchives,
             "select archive_no,archived,archived_by,total_amount,\n"
             " sign_depart_manager,sign_checker,sign_general_manager,sign_chairman\n"
             " from backup_ordera where rtrim(orderno)=rtrim(:orderno) order by archive_no desc"},
            {stmt::versionArchivedHeader,
             "select "
             "supplier,numc,trade_method,sign_site,signdate,inputdate,telephone,fax,total_quantity,"
             "total_amount,IsDrawback,total_drawback_Amount,comments,general_terms\n"
             " from backup_ordera where rtrim(orderno)=rtrim(:orderno) and archive_no=:archive_no"},
            {stmt::versionArchivedLines,
             "select "
             "id,sequence,goodno,chinese_description,quantity,unit,price,amount,drawback_rate,"
             "comments\n"
             " from backup_orderb where rtrim(orderno)=rtrim(:orderno) and archive_no=:archive_no\n"
             " order by sequence"},
            {stmt::historySignatures,
             "select archive_no,level,signer,signed_at,\n"
             " case when fingerprint is null then 0 else 1 end as has_fingerprint,fingerprint\n"
             " from backup_contract_signature where rtrim(orderno)=rtrim(:orderno)\n"
             " order by archive_no desc,id"},
            {stmt::historyDocuments,
             "select created,user_name,backup_n,archive_no,document\n"
             " from order_change_document where rtrim(orderno)=rtrim(:orderno)\n"
             " order by id desc"},
            {stmt::schemaVersion, "select max(version) from corvane_schema"},
            // Fixed-width codes compare without their trailing blanks, as the server's char
            // columns do.
            {stmt::qrOrderListSelect,
             "     select orderno,numc,trade_method,        saler,inputer,inputdate,     "
             "supplier,total_amount,     total_drawback_amount "},
            {stmt::qrOrderListInputFrom, " and ( inputdate >= :input_from )"},
            {stmt::qrOrderListInputTo, " and ( inputdate < :input_before )"},
            {stmt::qrOrderListNumc, " and (rtrim(numc)=rtrim(:numc)) "},
            {stmt::qrOrderListTradeMethod, " and (rtrim(trade_method)=rtrim(:trade_method)) "},
            {stmt::qrOrderListSupplier, " and (rtrim(supplier)=rtrim(:supplier)) "},
            {stmt::qrKeySelect,
             "  select    orderno,    rtrim(orderno)"
             "     ||case rtrim(coalesce(backup_n,''))        when '' then '  '        when 'Z' "
             "then 'WX'        when 'X' then ' X'        else backup_n||' '      end"
             "     ||case rtrim(coalesce(sign_depart_manager,'')) when '' then ' ' else '*' end"
             "      ||case rtrim(coalesce(sign_checker,'')) when '' then ' ' else '$' end"
             "      ||case rtrim(coalesce(sign_general_manager,'')) when '' then ' ' else '#' "
             "end"
             "     ||case rtrim(complete) when '1' then 'F' else ' ' end     ||numc"
             " as orderno_list "},
            {stmt::qrKeyFrom, "     from  ordera "},
            {stmt::qrKeyWhereC, "  where (1=1) "},
            {stmt::qrKeyWhereD, "   where (rtrim(depart)=rtrim(:depart2)) "},
            {stmt::qrKeyWhereS, "  where (rtrim(saler)=rtrim(:scope_code)) "},
            {stmt::qrKeyCount, "select count(*) "},
            {stmt::qrKeyPage, " limit :page_rows offset :skip"},
            {stmt::QrSourceNoSelect, "  select   numc from contracta "},
            {stmt::insertAllInto,
             "insert into orderb ( OrderNo ,GoodNo ,chinese_description , quantity,unit ,"
             "hscode, drawback_rate ,IsPrint_quantity,\n"},
            {stmt::insertAllPriceColumns, "price ,Amount ,\n"},
            {stmt::insertAllCommentColumn, "comments,\n"},
            {stmt::insertAllSelect,
             "IsPrint_Goodno, sequence\n"
             ") select\n"
             ":orderno ,GoodNo ,\n"
             "coalesce(Chinese_description,:default_description),\n"
             "quantity,unit ,hscode,\n"
             "drawback_rate ,Isprint_quantity,\n"},
            {stmt::insertAllCommentValue, "b.comments,\n"},
            // Goods numbers compare without trailing blanks, as fixed-width text does.
            {stmt::insertAllFrom,
             "a.isprint_goodno,sequence\n"
             "from contractb b,contracta a\n"
             "where rtrim(b.numc)=rtrim(:numc)\n"
             "and rtrim(a.numc)=rtrim(:numc)\n"
             "and rtrim(goodNo) not in\n"
             "( select rtrim(goodno) from orderb\n"
             "where rtrim(orderno)=rtrim(:orderno)\n"
             ")"},
            // By the export number's index on ordera and the lines' index on their number.
            {stmt::exportCoverage,
             "select rtrim(b.goodno) as goodno, sum(b.quantity) as bought\n"
             "from ordera a join orderb b on rtrim(b.orderno)=rtrim(a.orderno)\n"
             "where rtrim(a.numc)=rtrim(:numc)\n"
             "and rtrim(a.orderno)<>rtrim(:orderno)\n"
             "group by rtrim(b.goodno)"},
            // By the lines' index on the export number; the lines as QrS_Detail joins them.
            {stmt::exportQuantities,
             "select rtrim(b.goodno) as goodno, sum(b.quantity) as quantity\n"
             "from contractb b join contracta a on rtrim(a.numc)=rtrim(b.numc)\n"
             "where rtrim(b.numc)=rtrim(:numc)\n"
             "group by rtrim(b.goodno)\n"
             "order by min(b.sequence)"},
        });
    // The same object is returned on every call and lives until the program exits, so callers may
    // keep the reference. Fragments such as qrOrderListNumc begin with " and", so they only form
    // valid SQL after a where clause.
    return catalog;
}

}  // namespace corvane::db
