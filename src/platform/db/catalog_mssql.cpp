/*
 * Builds SQL Server's catalog of statement texts, a table of its own with no base catalog, from
 * literal texts and from texts assembled by helpers. signUpdate wraps a signature's assignments in
 * an update guarded by the values the signer read. fingerprintOf writes an expression that hashes
 * a contract's canonical text, and standingSignatures lists the non-blank signature columns as
 * rows. The signature statements combine these: signFingerprint stores a fingerprint, while
 * signatureCheck and signatureMismatches compare each standing signature's latest stored
 * fingerprint with one computed afresh. The catalog is built on the first call to mssqlCatalog,
 * and every later call returns the same object.
 */
#include <QStringList>

#include "platform/db/catalog.h"
#include "platform/db/statements.h"

namespace corvane::db {

namespace {

// A signature's update, as on the other engines: sent inside the client's transaction,
// written only while the contract holds the approval state the signer was shown. text
// columns compare and append through varchar(max).
QString signUpdate(const char* assignments) {
    // The %1 slot takes the assignments ahead of process_record's, so each must end in a comma and
    // CRLF, as the four sign statements' do. Every read_ value is compared after rtrim, with null
    // taken as '', so a null read and a blank column agree, and trailing blanks of a fixed-width
    // column never matter. When any guarded column changed after the signer read it, no row
    // matches and the update changes zero rows, leaving the contract as it was. The log line is
    // appended to process_record, and a null record is treated as a single blank.
    return QStringLiteral(
               "update dbo.ordera set\r\n%1"
               " process_record=isnull(convert(varchar(max),process_record),' ')+:log_line\r\n"
               " where orderno=:orderno\r\n"
               " and isnull(rtrim(backup_n),'')=isnull(rtrim(:read_backup_n),'')\r\n"
               " and isnull(rtrim(sign_depart_manager),'')="
               "isnull(rtrim(:read_sign_depart_manager),'')\r\n"
               " and isnull(rtrim(sign_checker),'')=isnull(rtrim(:read_sign_checker),'')\r\n"
               " and isnull(rtrim(sign_general_manager),'')="
               "isnull(rtrim(:read_sign_general_manager),'')\r\n"
               " and isnull(rtrim(sign_chairman),'')=isnull(rtrim(:read_sign_chairman),'')\r\n"
               " and isnull(rtrim(inputer),'')=isnull(rtrim(:read_inputer),'')\r\n"
               " and isnull(convert(varchar(max),process_record),'')="
               "isnull(:read_process_record,'')")
        .arg(QLatin1String(assignments));
}

// The fingerprint of the contract whose header is `a` (lines from `lines`, matched by
// `lineMatch`: an archived copy's are of its archive number), as the other engines compute it
// (contract_fingerprint_text in sql/postgres/schema.sql): the canonical text made here,
// hashed as UTF-8 (a _UTF8 collation: SQL Server 2019 on) with HASHBYTES, in lower-case hex.
// Numbers are rounded through decimal(38,4), which agrees with the other engines for the
// amounts, prices and quantities a contract holds.
QString fingerprintOf(const char* lines = "dbo.orderb",
                      const char* lineMatch = "b.orderno=a.orderno") {
    // A text column's field has its trailing blanks trimmed. Backslashes are doubled first, before
    // the pipe and the line feed are escaped, so the backslashes those two replaces add are not
    // doubled again. For example, a|b\c reads as a\|b\\c. Null becomes \N, which no real value can
    // produce, because a real value's own backslash would have been doubled.
    auto text = [](const char* c) {
        return QStringLiteral(
                   "isnull(replace(replace(replace(rtrim(convert(nvarchar(max),%1)),"
                   "'\\','\\\\'),'|','\\|'),char(10),'\\n'),'\\N')")
            .arg(QLatin1String(c));
    };
    // A numeric field: the value goes through decimal(38,12), is rounded (not truncated, since
    // round's third argument is 0) to four places, and is written as decimal(38,4). It therefore
    // always shows four decimals: 12.5 reads 12.5000 and 1.23456 reads 1.2346. Null reads \N. A
    // value beyond the 26 whole digits that decimal(38,12) holds fails the conversion instead of
    // being hashed.
    auto number = [](const char* c) {
        return QStringLiteral(
                   "isnull(convert(varchar(60),convert(decimal(38,4),"
                   "round(convert(decimal(38,12),%1),4,0))),'\\N')")
            .arg(QLatin1String(c));
    };
    // A whole-number field, used for a line's sequence: plain digits, with a minus sign when
    // negative. Twelve characters hold any int, so the conversion never cuts digits off. Null
    // reads \N.
    auto integer = [](const char* c) {
        return QStringLiteral("isnull(convert(varchar(12),%1),'\\N')").arg(QLatin1String(c));
    };
    // A date-time field in style 121, yyyy-mm-dd hh:mi:ss.mmm, which is 23 characters for a
    // datetime. Milliseconds therefore take part in the fingerprint, and two times one millisecond
    // apart hash differently. Null reads \N.
    auto time = [](const char* c) {
        return QStringLiteral("isnull(convert(varchar(23),%1,121),'\\N')").arg(QLatin1String(c));
    };
    // The header's eighteen fields come in a fixed order, each through the helper for its kind.
    // The order and the helpers are part of the fingerprint. Moving, adding or dropping a field
    // changes every contract's hash, so stored fingerprints stop matching unless the other
    // engines' canonical text changes the same way.
    const QStringList header = {text("a.orderno"),
                                text("a.numc"),
                                text("a.trade_method"),
                                text("a.depart"),
                                text("a.saler"),
                                text("a.inputer"),
                                time("a.inputdate"),
                                text("a.sign_site"),
                                time("a.signdate"),
                                text("a.supplier"),
                                text("a.telephone"),
                                text("a.fax"),
                                number("a.total_quantity"),
                                number("a.total_amount"),
                                text("a.comments"),
                                text("a.IsDrawback"),
                                number("a.total_drawback_Amount"),
                                text("a.general_terms")};
    // A line's thirteen fields, read from the alias b of whichever line table the caller names;
    // the same ordering rule as the header's holds. sequence is both a field and the first sort
    // key of the lines below, so two lines that swap sequence numbers change the hash.
    const QStringList line = {text("b.goodno"),          text("b.IsPrint_Goodno"),
                              integer("b.sequence"),     text("b.chinese_description"),
                              number("b.quantity"),      text("b.unit"),
                              number("b.price"),         number("b.amount"),
                              text("b.hscode"),          number("b.drawback_rate"),
                              text("b.comments"),        text("b.CommentsNoPrint"),
                              text("b.IsPrint_quantity")};
    // The canonical text is H| followed by the header fields joined by pipes. Each line then adds
    // a line feed, L| and its own fields, and string_agg joins the lines with nothing between
    // them. Lines sort by sequence and then by their whole text in a binary collation, so equal
    // sequences still give one order whatever the database's collation. A contract with no lines
    // makes string_agg's result null, which isnull turns into '', leaving the header alone. Two
    // lines give H|...\nL|...\nL|.... lines and lineMatch are pasted in as they stand, so
    // lineMatch must use the aliases b and a.
    const QString canonical =
        QStringLiteral("N'H|'+") + header.join(QStringLiteral("+'|'+")) +
        QStringLiteral(
            "+isnull((select string_agg(convert(nvarchar(max),char(10)+l.t),'')"
            " within group (order by l.sequence,l.t collate Latin1_General_BIN2)"
            " from (select b.sequence,N'L|'+%1 as t from %2 b"
            " where %3) l),'')")
            .arg(line.join(QStringLiteral("+'|'+")), QLatin1String(lines),
                 QLatin1String(lineMatch));
    // The canonical nvarchar text is collated to a UTF-8 binary collation and converted to
    // varchar(max), so the bytes hashed are its UTF-8 encoding. SHA2_256 gives 32 bytes. Convert
    // style 2 writes them as 64 hex digits without a 0x prefix, and lower makes the letters lower
    // case, so stored and fresh fingerprints compare as plain strings.
    return QStringLiteral(
               "lower(convert(varchar(64),hashbytes('SHA2_256',convert(varchar(max),"
               "(%1) collate Latin1_General_100_BIN2_UTF8)),2))")
        .arg(canonical);
}

// The standing signatures, one row per level, as on the other engines.
QString standingSignatures(const char* where) {
    // One select per level; the union of all four serves as the derived table s in signatureCheck
    // and signatureMismatches.
    QStringList parts;
    // Each pair holds a level's name and the ordera column that holds that level's signer. The
    // name is what contract_signature.level stores, and kLatestRecord matches it there. The list's
    // order is the order in which the checks report the levels.
    const char* levels[][2] = {{"depart_manager", "sign_depart_manager"},
                               {"checker", "sign_checker"},
                               {"general_manager", "sign_general_manager"},
                               {"chairman", "sign_chairman"}};
    // place is pre-incremented inside the loop, so the levels get 1 to 4 in list order, which
    // order by s.place follows. The two-argument arg fills %1 and both %2 markers. Each
    // one-argument arg then fills the lowest marker left: %3 with the place and %4 with where.
    int place = 0;
    for (const auto& l : levels)
        parts << QStringLiteral(
                     "select orderno,'%1' as level,%2 as signer,%3 as place "
                     "from dbo.ordera where %4 and rtrim(isnull(%2,''))<>''")
                     .arg(QLatin1String(l[0]), QLatin1String(l[1]))
                     .arg(++place)
                     .arg(QLatin1String(where));
    // where is pasted into every part as it stands: orderno=:orderno puts that marker in all four
    // selects, and 1=1 takes every contract. A signer column that is null or blank yields no row,
    // so a contract with two signatures gives two rows. union all joins the parts without a
    // duplicate check.
    return parts.join(QStringLiteral("\r\n union all "));
}

// The latest record of each standing signature by the same signer.
const char* kLatestRecord =
    " (select max(c.id) from dbo.contract_signature c where c.orderno=s.orderno\r\n"
    "  and c.level=s.level and isnull(c.signer,'')=s.signer)";

}  // namespace

// The module's statements as SQL Server has always received them (QUOTED_IDENTIFIER off:
// double quotes delimit strings). Values that used to be pasted between double quotes
// are bound parameters now, and the key list's order reads the period groups of 2030 on
// as two characters.
const Catalog& mssqlCatalog() {
    // The key list's sort key of a row: period group, department, serial.
    static const QString key = QStringLiteral(
        "case when substring(orderno,7,1) between \"3\" and \"9\" then"
        " \"0\"+substring(orderno,7,1) else substring(orderno,7,2) end"
        " +substring(orderno,3,3) +case when substring(orderno,7,1) between \"3\" and \"9\""
        " then substring(orderno,8,6) else substring(orderno,9,6) end");
    // key, above, is the key list's sort key, written once for keySeek and qrKeyReverse. When
    // character 7 of orderno is 3 to 9, the group is padded to two characters with 0 and the
    // serial starts at character 8; otherwise the group is characters 7 and 8 and the serial
    // starts at 9. qrKeyOrder sorts by the same key descending, and qrKeyTie adds orderno
    // ascending. qrKeyAfter keeps rows with a lower key, or the same key and a higher number,
    // which continues that order; qrKeyReverse runs the order backwards for seeking before an
    // anchor.
    static const Catalog catalog(
        QStringLiteral("mssql"),
        {
            {stmt::qrUnit,
             "select code,namee,'list'=code+' '+name,nameesingle,\r\n"
             "       name from units"},
            {stmt::qrHscode,
             "select\r\n"
             "   code,'list'=substring(code,1,12)\r\n"
             "     +rtrim(convert(char(10),isnull(drawback_rate,0)))+' '\r\n"
             "     +name,\r\n"
             "     'drawback_rate'=isnull(drawback_rate,0)\r\n"
             "   from    hscode"},
            {stmt::qrtrade_method,
             "select code,'list'=code+name,numc_prefix,trade_attribute\r\n"
             " from trade_method"},
            {stmt::qrTrade_method_new,
             "select code,'list'=code+name,numc_prefix,trade_attribute\r\n"
             " from trade_method"},
            {stmt::qrParameter, "select * from running_parameter"},
            {stmt::qrNotes,
             "select\r\n"
             "    code,note\r\n"
             " from    document_notes\r\n"
             "  where site='order'\r\n"
             "    or rtrim(isnull(site,''))=''"},
            {stmt::qrFactory,
             "select code,'list'=code+name,name\r\n"
             " from factory\r\n"
             " where (rtrim(isnull(departcode,''))='')\r\n"
             "    or  (departcode like :departcode)\r\n"
             " order by code"},
            {stmt::qrcorp, "select *,'list'=code+' '+name_ch from corp_set"},
            {stmt::qrSign_picture,
             "select sign_picture from User_sign_picture\r\n"
             "where code=:para1"},
            {stmt::qrUsers, "select * from users"},
            {stmt::qrSalers,
             "select UserId,Username,'list'=UserId+' '+Username from users\r\n"
             "where upper(classid)='S'\r\n"
             "order by userid"},
            {stmt::qrDepts,
             "select DeptId,deptname,'list'=DeptId+' '+Deptname from dept\r\n"
             "where  upper(classid)='B'\r\n"
             "order by deptid"},
            {stmt::QrS_Master,
             "select trade_method,tel,fax,\r\n"
             "   isdrawback,  saler\r\n"
             "   from contracta\r\n"
             "   where numc=:numc"},
            {stmt::QrS_Detail,
             "select goodno,chinese_description,\r\n"
             "   quantity,unit, buy_price,\r\n"
             "   hscode,drawback_rate,Isprint_quantity,\r\n"
             "   sequence,\r\n"
             "   b.comments,\r\n"
             "   isprint_goodno\r\n"
             " from contractb  b,contracta a\r\n"
             "   where b.numc=:numc\r\n"
             "   and b.numc=a.numc\r\n"
             " order by sequence"},
            {stmt::ordernoExists, "select count(*) from dbo.ordera where orderno=:orderno"},
            {stmt::releaseOrderno, "delete from  dbo.orderno_inuse_table   where orderno=:orderno"},
            {stmt::recordReleasedOrderno,
             "insert into dbo.orderno_released(orderno,user_code,host,issued,released)\r\n"
             " select r.orderno,r.user_code,r.host,r.issued,getdate()\r\n"
             " from dbo.orderno_inuse_table r where r.orderno=:orderno\r\n"
             " and not exists (select 1 from dbo.ordera a\r\n"
             "  where rtrim(substring(a.orderno,1,5)+substring(a.orderno,7,10))"
             "=rtrim(substring(r.orderno,1,5)+substring(r.orderno,7,10)))"},
            {stmt::ledgerContracts,
             "select orderno from dbo.ordera\r\n"
             " where rtrim(substring(orderno,7,10)) between :tail_from and :tail_to"},
            {stmt::ledgerReserved,
             "select orderno,user_code,host,issued from dbo.orderno_inuse_table\r\n"
             " where rtrim(substring(orderno,7,10)) between :tail_from and :tail_to"},
            {stmt::ledgerReleased,
             "select orderno,user_code,host,issued,released from dbo.orderno_released\r\n"
             " where rtrim(substring(orderno,7,10)) between :tail_from and :tail_to"},
            {stmt::ledgerSerials,
             "select period,serial from dbo.orderno_serial\r\n"
             " where period between :period_from and :period_to"},
            {stmt::ordernoReserved,
             "select count(*) from dbo.orderno_inuse_table\r\n"
             " where rtrim(substring(orderno,1,5)+substring(orderno,7,10))=:number\r\n"
             "   and rtrim(substring(orderno,1,5)+substring(orderno,7,10))<>:own"},
            {stmt::serverNow, "select \"current_date\"= getdate() "},
            {stmt::salerDept, "  select \"dept\"=dept from users where userid=:saler4 "},
            {stmt::signChecker,
             signUpdate(" sign_checker=:user_code,\r\n total_amount_sign=total_amount,\r\n"
                        " supplier_sign=supplier,\r\n")},
            {stmt::signChairman,
             signUpdate(" sign_chairman=:user_code,\r\n backup_n=:backup_n,\r\n")},
            {stmt::signGeneralManager,
             signUpdate(" sign_general_manager=:user_code,\r\n backup_n=:backup_n,\r\n")},
            {stmt::signDepartManager,
             signUpdate(" sign_depart_manager=:user_code,\r\n backup_n=:backup_n,\r\n")},
            {stmt::signNotice,
             "insert into dbo.bbs(title,fromwho,content,sendtime,userid,alluser)\r\n"
             " values (:title,:fromwho,:content,getdate(),:userid,'N')"},
            {stmt::signFingerprint,
             "insert into dbo.contract_signature(orderno,level,signer,signed_at,fingerprint)\r\n"
             " select a.orderno,:level,:signer,getdate()," +
                 fingerprintOf() + "\r\n from dbo.ordera a where a.orderno=:orderno"},
            {stmt::signatureCheck,
             "select s.level,s.signer,r.signed_at,\r\n"
             " case when r.fingerprint is null then 0 else 1 end as has_fingerprint,\r\n"
             " case when r.fingerprint=(select " +
                 fingerprintOf() +
                 " from dbo.ordera a where a.orderno=s.orderno) then 1 else 0 end as matches\r\n"
                 " from (" +
                 standingSignatures("orderno=:orderno") +
                 ") s\r\n left join dbo.contract_signature r on r.id=" + kLatestRecord +
                 "\r\n order by s.place"},
            {stmt::signatureMismatches,
             "select s.orderno,s.level,s.signer,r.signed_at\r\n from (" +
                 standingSignatures("1=1") +
                 ") s\r\n join dbo.contract_signature r on r.id=" + kLatestRecord +
                 "\r\n where r.fingerprint is not null and r.fingerprint<>isnull((select " +
                 fingerprintOf() +
                 " from dbo.ordera a where a.orderno=s.orderno),'')\r\n"
                 " order by s.orderno,s.place"},
            {stmt::schemaVersionTable,
             "select count(*) from sysobjects where name='corvane_schema' and type='U'"},
            {stmt::signedFingerprint,
             "select top 1 fingerprint from dbo.contract_signature\r\n"
             " where orderno=:orderno and fingerprint is not null order by id desc"},
            {stmt::versionHeader,
             "select "
             "supplier,numc,trade_method,sign_site,signdate,inputdate,telephone,fax,total_quantity,"
             "total_amount,IsDrawback,total_drawback_Amount,comments,general_terms\r\n"
             " from dbo.ordera where orderno=:orderno"},
            {stmt::versionLines,
             "select "
             "id,sequence,goodno,chinese_description,quantity,unit,price,amount,drawback_rate,"
             "comments\r\n"
             " from dbo.orderb where orderno=:orderno order by sequence"},
            {stmt::versionArchives,
             "select archive_no,archived,archived_by,total_amount,\r\n"
             " sign_depart_manager,sign_checker,sign_general_manager,sign_chairman\r\n"
             " from dbo.backup_ordera where orderno=:orderno order by archive_no desc"},
            {stmt::versionArchivedHeader,
             "select "
             "supplier,numc,trade_method,sign_site,signdate,inputdate,telephone,fax,total_quantity,"
             "total_amount,IsDrawback,total_drawback_Amount,comments,general_terms\r\n"
             " from dbo.backup_ordera where orderno=:orderno and archive_no=:archive_no"},
            {stmt::versionArchivedLines,
             "select "
             "id,sequence,goodno,chinese_description,quantity,unit,price,amount,drawback_rate,"
             "comments\r\n"
             " from dbo.backup_orderb where orderno=:orderno and archive_no=:archive_no\r\n"
             " order by sequence"},
            {stmt::historySignatures,
             "select archive_no,level,signer,signed_at,\r\n"
             " case when fingerprint is null then 0 else 1 end as has_fingerprint,fingerprint\r\n"
             " from dbo.backup_contract_signature where orderno=:orderno\r\n"
             " order by archive_no desc,id"},
            {stmt::historyFingerprints,
             "select a.archive_no,(select " +
                 fingerprintOf("dbo.backup_orderb",
                               "b.orderno=a.orderno and b.archive_no=a.archive_no") +
                 ") as fingerprint\r\n from dbo.backup_ordera a where a.orderno=:orderno\r\n"
                 " order by a.archive_no desc"},
            {stmt::historyDocuments,
             "select created,user_name,backup_n,archive_no,document\r\n"
             " from dbo.order_change_document where orderno=:orderno\r\n"
             " order by id desc"},
            {stmt::schemaVersion, "select max(version) from dbo.corvane_schema"},
            // The contract search: select + key from + key where + conditions + key order.
            {stmt::qrOrderListSelect,
             "     select orderno,numc,trade_method,        saler,inputer,inputdate,     "
             "supplier,total_amount,     total_drawback_amount "},
            {stmt::qrOrderListInputFrom, " and ( inputdate >= :input_from )"},
            {stmt::qrOrderListInputTo, " and ( inputdate < :input_before )"},
            {stmt::qrOrderListNumc, " and (numc=:numc) "},
            {stmt::qrOrderListTradeMethod, " and (trade_method=:trade_method) "},
            {stmt::qrOrderListSupplier, " and (supplier=:supplier) "},
            // The key list: select + from + where + CRLF + order, assembled by the caller.
            {stmt::qrKeySelect,
             "  select    orderno,    \"orderno_list\"=rtrim(orderno)"
             "     +case isnull(backup_n,\" \")        when \" \" then \"  \"        when \"Z\" "
             "then \"WX\"        when \"X\" then \" X\"        else backup_n+\" \"      end"
             "     +case isnull(sign_depart_manager,\" \") when  \" \" then \" \"          else "
             "\"*\"      end"
             "      +case isnull(sign_checker,\" \") when \" \" then \" \"         else \"$\"      "
             "end"
             "      +case isnull(sign_general_manager,\" \") when \" \" then \" \"          else "
             "\"#\"      end"
             "     +case complete when \"1\" then \"F\" else \" \"      end     +numc "},
            {stmt::qrKeyFrom, "     from  ordera "},
            {stmt::qrKeyWhereC, "  where (1=1) "},
            {stmt::qrKeyWhereD, "   where (depart=:depart2) "},
            {stmt::qrKeyWhereS, "  where (saler=:scope_code) "},
            // The period group is one character only when it is "3" to "9" (2003 to 2009);
            // letter groups (2030 on) are two and sort above "29".
            {stmt::qrKeyOrder,
             " order by case when substring(orderno,7,1) between \"3\" and \"9\" "
             "then \"0\"+substring(orderno,7,1) "
             "               else substring(orderno,7,2)   "
             "          end +substring(orderno,3,3)     "
             "         +case when substring(orderno,7,1) between \"3\" and \"9\" "
             "then substring(orderno,8,6)  "
             "            else substring(orderno,9,6)   "
             "         end desc"},
            // A row's place by its stored number: the key list's order, then the number.
            {stmt::qrKeyAfter, keySeek(key, QStringLiteral("orderno"), true)},
            {stmt::qrKeyBefore, keySeek(key, QStringLiteral("orderno"), false)},
            {stmt::qrKeyTie, ", orderno"},
            {stmt::qrKeyReverse, " order by " + key + ", orderno desc"},
            {stmt::qrKeyPrefix,
             " and substring(ltrim(orderno),1,:prefix_length)=:prefix and ltrim(orderno) <"
             " :prefix_end"},
            {stmt::qrKeyCount, "select count(*) "},
            {stmt::qrKeyPage, " offset :skip rows fetch next :page_rows rows only"},
            {stmt::QrSourceNoSelect, "  select   numc from contracta "},
            // "Add all goods", one fragment per part; the caller leaves out the price and
            // comment parts when their check box is not ticked.
            {stmt::insertAllInto,
             "insert into orderb ( OrderNo ,GoodNo ,chinese_description , quantity,unit ,"
             "hscode, drawback_rate ,IsPrint_quantity,\r\n"},
            {stmt::insertAllPriceColumns, "price ,Amount ,\r\n"},
            {stmt::insertAllCommentColumn, "comments,\r\n"},
            {stmt::insertAllSelect,
             "IsPrint_Goodno, sequence\r\n"
             ") select\r\n"
             ":orderno ,GoodNo ,\r\n"
             "isnull(Chinese_description,:default_description),\r\n"
             "quantity,unit ,hscode,\r\n"
             "drawback_rate ,Isprint_quantity,\r\n"},
            {stmt::insertAllPriceValues,
             "buy_price ,case Isprint_quantity\r\n"
             "when \"Y\" then convert(numeric(15,2),buy_price*quantity)\r\n"
             "else buy_price end ,\r\n"},
            {stmt::insertAllCommentValue, "b.comments,\r\n"},
            {stmt::insertAllFrom,
             "a.isprint_goodno,sequence\r\n"
             "from contractb b,contracta a\r\n"
             "where b.numc=:numc\r\n"
             "and a.numc=:numc\r\n"
             "and goodNo not in\r\n"
             "( select goodno from orderb\r\n"
             "where orderno=:orderno\r\n"
             ")"},
            {stmt::exportCoverage,
             "select rtrim(b.goodno) as goodno, sum(b.quantity) as bought\r\n"
             "from dbo.ordera a join dbo.orderb b on b.orderno=a.orderno\r\n"
             "where a.numc=:numc\r\n"
             "and a.orderno<>:orderno\r\n"
             "group by rtrim(b.goodno)"},
            {stmt::exportQuantities,
             "select rtrim(b.goodno) as goodno, sum(b.quantity) as quantity\r\n"
             "from contractb b join contracta a on a.numc=b.numc\r\n"
             "where b.numc=:numc\r\n"
             "group by rtrim(b.goodno)\r\n"
             "order by min(b.sequence)"},
            {stmt::QrSourceNoOrder,
             " order by substring(numc,1,4)+saler+substring(numc,6,5) desc "},
            // Procedure calls: one row back whose columns are the outputs.
            {stmt::procedureCall(stmt::get_next_orderno_n),
             "set nocount on declare @o varchar(16) "
             "exec dbo.get_next_orderno_n @user_code=:user_code, @head=:head, "
             "@out_orderno=@o output select \"out_orderno\"=@o"},
            {stmt::procedureCall(stmt::order_update_compare),
             "set nocount on exec dbo.order_update_compare @update_numc=:update_numc, "
             "@user_name=:user_name, @apply_to_depart_manager=:apply_to_depart_manager, "
             "@apply_to_general_manager=:apply_to_general_manager, "
             "@apply_to_on_duty=:apply_to_on_duty, @valid_contract=:valid_contract"},
            {stmt::procedureCall(stmt::order_update_archieve),
             "set nocount on exec dbo.order_update_archieve @update_numc=:update_numc, "
             "@user_name=:user_name"},
            {stmt::procedureCall(stmt::get_password_display),
             "set nocount on declare @i integer exec get_password_display :password, @i output "
             "select \"i\"=@i"},
            // The module checks the signature password itself on SQL Server and signs with
            // the update statements above; these serve a server that checks the signer.
            {stmt::procedureCall(stmt::sign_password_check),
             "set nocount on declare @i integer exec get_password_display :password, @i output "
             "select \"accepted\"=count(*) from users where UserID=:user_code "
             "and sign_password=@i"},
            {stmt::procedureCall(stmt::sign_contract),
             "set nocount on declare @n integer exec dbo.sign_contract @level=:level, "
             "@orderno=:orderno, @user_code=:user_code, @password=:password, "
             "@log_line=:log_line, @read_backup_n=:read_backup_n, "
             "@read_sign_depart_manager=:read_sign_depart_manager, "
             "@read_sign_checker=:read_sign_checker, "
             "@read_sign_general_manager=:read_sign_general_manager, "
             "@read_sign_chairman=:read_sign_chairman, @read_inputer=:read_inputer, "
             "@read_process_record=:read_process_record, @title=:title, @fromwho=:fromwho, "
             "@content=:content, @userid=:userid, @updated=@n output "
             "select \"updated\"=@n"},
        });
    // Returns the one static catalog, so a reference kept by a caller stays valid. The procedure
    // calls begin with set nocount on, so the counts of a procedure's own statements are not sent
    // ahead of the select that carries its outputs. get_next_orderno_n hands its number back
    // through @o, selected as out_orderno. sign_password_check returns as accepted the count of
    // users with that code whose sign password equals the converted password, so a wrong user or
    // password gives 0.
    return catalog;
}

}  // namespace corvane::db
