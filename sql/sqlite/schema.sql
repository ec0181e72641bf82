-- Corvane embedded (SQLite) schema.
--
-- One script, cut into sections by "-- @database NAME" lines; the tool runs each section
-- on the files it belongs to ("contracts" on both the current and the history contract
-- file). Statements end with ";" at the end of a line.
--
-- Declared types are the client layer's kinds: char(n) fixed text of n GBK bytes, stored
-- blank-padded; varchar(n) variable text; int; float; money; datetime (text
-- 'yyyy-MM-dd HH:mm:ss.zzz'); text (memo); image (picture). Fixed-width values are compared
-- without trailing blanks, so look-ups go through rtrim() and the indexes that serve them
-- are built on the same rtrim() expressions.

-- @database contracts

create table if not exists ordera (
    orderno char(16) not null,
    numc char(16) not null,
    trade_method char(10),
    depart char(2),
    saler char(4),
    inputer char(4),
    inputdate datetime,
    sign_site char(20),
    signdate datetime,
    supplier char(5),
    telephone varchar(40),
    fax varchar(40),
    total_quantity float,
    total_amount money,
    comments text,
    IsDrawback char(1),
    total_drawback_Amount money,
    backup_n char(1),
    sign_depart_manager char(4),
    sign_general_manager char(4),
    general_terms text,
    complete char(1),
    process_record text,
    sign_checker char(4),
    total_amount_sign money,
    supplier_sign char(5),
    sign_chairman char(4)
);
create unique index if not exists ordera_orderno on ordera(orderno);
create unique index if not exists ordera_orderno_trim on ordera(rtrim(orderno));
-- The number without its 6th character (which follows the export contract) and the period
-- part alone: the number procedure looks both up.
create index if not exists ordera_orderno_no6 on ordera(rtrim(substr(orderno, 1, 5) || substr(orderno, 7)));
create index if not exists ordera_orderno_tail on ordera(rtrim(substr(orderno, 7)));
create index if not exists ordera_saler on ordera(rtrim(saler));
create index if not exists ordera_depart on ordera(rtrim(depart));
create index if not exists ordera_numc on ordera(rtrim(numc));
-- The contract search's conditions: input dates by range, the supplier by its code.
create index if not exists ordera_inputdate on ordera(inputdate);
create index if not exists ordera_supplier on ordera(rtrim(supplier));
-- The key list's order (newest period first, as the list's select sorts), with every column
-- the list shows: the list is read from the index alone, already in order. The expression
-- is the select's own, word for word; the planner matches it only so. One index for each
-- scope: all contracts, a department's, a salesman's (with the scope's own column, which
-- its filter reads).
create index if not exists ordera_key_list on ordera(
    (case when substr(orderno,7,1) between '3' and '9' then '0'||substr(orderno,7,1)
         else substr(orderno,7,2) end
    || substr(orderno,3,3)
    || case when substr(orderno,7,1) between '3' and '9' then substr(orderno,8,6)
            else substr(orderno,9,6) end) desc,
    orderno, backup_n, sign_depart_manager, sign_checker, sign_general_manager, complete, numc);
create index if not exists ordera_key_list_depart on ordera(rtrim(depart),
    (case when substr(orderno,7,1) between '3' and '9' then '0'||substr(orderno,7,1)
         else substr(orderno,7,2) end
    || substr(orderno,3,3)
    || case when substr(orderno,7,1) between '3' and '9' then substr(orderno,8,6)
            else substr(orderno,9,6) end) desc,
    orderno, backup_n, sign_depart_manager, sign_checker, sign_general_manager, complete, numc, depart);
create index if not exists ordera_key_list_saler on ordera(rtrim(saler),
    (case when substr(orderno,7,1) between '3' and '9' then '0'||substr(orderno,7,1)
         else substr(orderno,7,2) end
    || substr(orderno,3,3)
    || case when substr(orderno,7,1) between '3' and '9' then substr(orderno,8,6)
            else substr(orderno,9,6) end) desc,
    orderno, backup_n, sign_depart_manager, sign_checker, sign_general_manager, complete, numc, saler);

create table if not exists orderb (
    orderno char(16) not null,
    goodno char(20) not null,
    IsPrint_Goodno char(1),
    sequence int not null,
    chinese_description varchar(100),
    quantity float,
    unit char(5),
    price float,
    amount money,
    hscode char(16),
    drawback_rate float,
    comments text,
    CommentsNoPrint text,
    id integer primary key autoincrement,
    IsPrint_quantity char(1)
);
create index if not exists orderb_orderno_sequence on orderb(orderno, sequence);
create index if not exists orderb_orderno_trim on orderb(rtrim(orderno), sequence);

-- Archived copies taken before an amendment; a contract may be archived several times,
-- archive_no counts them per contract.
create table if not exists backup_ordera (
    orderno char(16) not null,
    numc char(16) not null,
    trade_method char(10),
    depart char(2),
    saler char(4),
    inputer char(4),
    inputdate datetime,
    sign_site char(20),
    signdate datetime,
    supplier char(5),
    telephone varchar(40),
    fax varchar(40),
    total_quantity float,
    total_amount money,
    comments text,
    IsDrawback char(1),
    total_drawback_Amount money,
    backup_n char(1),
    sign_depart_manager char(4),
    sign_general_manager char(4),
    general_terms text,
    complete char(1),
    process_record text,
    sign_checker char(4),
    total_amount_sign money,
    supplier_sign char(5),
    sign_chairman char(4),
    archive_no int not null,
    archived datetime,
    archived_by varchar(20)
);
create unique index if not exists backup_ordera_key on backup_ordera(rtrim(orderno), archive_no);

create table if not exists backup_orderb (
    orderno char(16) not null,
    goodno char(20) not null,
    IsPrint_Goodno char(1),
    sequence int not null,
    chinese_description varchar(100),
    quantity float,
    unit char(5),
    price float,
    amount money,
    hscode char(16),
    drawback_rate float,
    comments text,
    CommentsNoPrint text,
    id int,
    IsPrint_quantity char(1),
    archive_no int not null
);
create index if not exists backup_orderb_key on backup_orderb(rtrim(orderno), archive_no, sequence);

-- Export sales contracts: owned by the export module, read here.
create table if not exists contracta (
    numc char(16) not null,
    saler char(4),
    depart char(2),
    trade_method char(10),
    tel char(20),
    fax char(20),
    isdrawback char(1),
    isprint_goodno char(1),
    customer varchar(60),
    signdate datetime
);
create unique index if not exists contracta_numc on contracta(rtrim(numc));
create index if not exists contracta_saler on contracta(rtrim(saler));
create index if not exists contracta_depart on contracta(rtrim(depart));

create table if not exists contractb (
    numc char(16) not null,
    goodno char(20) not null,
    chinese_description char(100),
    quantity float,
    unit char(5),
    buy_price float,
    hscode char(16),
    drawback_rate float,
    Isprint_quantity char(1),
    sequence int,
    comments text
);
create index if not exists contractb_numc on contractb(rtrim(numc), sequence);

-- Numbers issued and not yet saved; host is the workstation that drew the number.
create table if not exists orderno_inuse_table (
    orderno char(16) not null,
    user_code char(4),
    issued datetime,
    host varchar(64)
);
-- Tables made before the workstation was kept get the column (the tool adds a column only
-- when the table lacks it).
alter table orderno_inuse_table add column host varchar(64);
create unique index if not exists orderno_inuse_orderno on orderno_inuse_table(rtrim(orderno));
create index if not exists orderno_inuse_no6 on orderno_inuse_table(rtrim(substr(orderno, 1, 5) || substr(orderno, 7)));
create index if not exists orderno_inuse_tail on orderno_inuse_table(rtrim(substr(orderno, 7)));

-- Numbers given back without a contract: the reservation as it stood, and when it went.
-- Written by the release in its transaction; the number ledger tells them from numbers
-- never accounted for.
create table if not exists orderno_released (
    orderno char(16) not null,
    user_code char(4),
    host varchar(64),
    issued datetime,
    released datetime
);
create index if not exists orderno_released_tail on orderno_released(rtrim(substr(orderno, 7)));

-- Highest serial ever issued per period group, so that a number whose contract was
-- deleted is not issued a second time.
create table if not exists orderno_serial (
    period varchar(2) not null primary key,
    serial int not null
);

-- Change documents written when signatures are applied for.
create table if not exists order_change_document (
    id integer primary key autoincrement,
    orderno char(16) not null,
    created datetime,
    user_name varchar(20),
    backup_n char(1),
    archive_no int,
    document text
);
create index if not exists order_change_document_orderno on order_change_document(rtrim(orderno), id);

-- The MIS message board.
create table if not exists bbs (
    id integer primary key autoincrement,
    title varchar(200),
    fromwho char(4),
    content varchar(200),
    sendtime datetime,
    userid varchar(255),
    alluser char(1)
);

-- Signatures recorded with the fingerprint of the content the signer saw (see
-- contract_fingerprint below); level is depart_manager, checker, general_manager or chairman.
create table if not exists contract_signature (
    id integer primary key autoincrement,
    orderno char(16) not null,
    level varchar(20) not null check (level in ('depart_manager','checker','general_manager','chairman')),
    signer char(4),
    signed_at datetime,
    fingerprint varchar(64)
);
create index if not exists contract_signature_orderno on contract_signature(rtrim(orderno), level, id);

-- The records of a contract's signatures, archived with it by an amendment.
create table if not exists backup_contract_signature (
    id int,
    orderno char(16) not null,
    level varchar(20) not null,
    signer char(4),
    signed_at datetime,
    fingerprint varchar(64),
    archive_no int not null
);
create index if not exists backup_contract_signature_key on backup_contract_signature(rtrim(orderno), archive_no);

-- The version of the contract schema a library was made or last upgraded to (one row).
create table if not exists corvane_schema (
    version int not null
);

-- The lock. A contract is locked while the stored row carries a department manager's,
-- general manager's or chairman's signature or a pending letter (W, X, Z). A locked
-- contract's content (the header columns below, its lines) cannot change and it cannot be
-- deleted; complete (executed) and the approval bookkeeping are not content. Signing sets
-- signatures, moves the letter and appends to the log; anything else done to the bookkeeping
-- of a locked contract (a signature or the finance check cleared or changed other than by the
-- checker signing again, which records the amount and supplier of now, the letter moved other
-- than by a signing, which leaves a signature standing and a line more in the log, the log
-- rewritten) is the amendment's and the application's,
-- which run as server procedures: corvane_procedure() is true only then. The function exists
-- only on the module's connections, so another program's statement that touches those
-- columns fails outright. Every refusal names corvane_locked, which the client maps to its
-- message.
create trigger if not exists ordera_lock_content before update on ordera
    when (rtrim(ifnull(old.sign_depart_manager,''))<>'' or rtrim(ifnull(old.sign_general_manager,''))<>''
      or rtrim(ifnull(old.sign_chairman,''))<>'' or rtrim(ifnull(old.backup_n,'')) in ('W','X','Z'))
     and (old.orderno is not new.orderno or old.numc is not new.numc or old.trade_method is not new.trade_method or old.depart is not new.depart
      or old.saler is not new.saler or old.inputer is not new.inputer or old.inputdate is not new.inputdate or old.sign_site is not new.sign_site
      or old.signdate is not new.signdate or old.supplier is not new.supplier or old.telephone is not new.telephone or old.fax is not new.fax
      or old.total_quantity is not new.total_quantity or old.total_amount is not new.total_amount or old.comments is not new.comments or old.IsDrawback is not new.IsDrawback
      or old.total_drawback_Amount is not new.total_drawback_Amount or old.general_terms is not new.general_terms)
    begin select raise(abort, 'corvane_locked: 合同已签字或已申请签字，不能修改。'); end;
drop trigger if exists ordera_lock_bookkeeping;
create trigger ordera_lock_bookkeeping before update of
    sign_depart_manager, sign_general_manager, sign_chairman, sign_checker, total_amount_sign,
    supplier_sign, backup_n, process_record on ordera
    when (rtrim(ifnull(old.sign_depart_manager,''))<>'' or rtrim(ifnull(old.sign_general_manager,''))<>''
      or rtrim(ifnull(old.sign_chairman,''))<>'' or rtrim(ifnull(old.backup_n,'')) in ('W','X','Z'))
     and ((rtrim(ifnull(old.sign_depart_manager,''))<>'' and new.sign_depart_manager is not old.sign_depart_manager)
      or (rtrim(ifnull(old.sign_general_manager,''))<>'' and new.sign_general_manager is not old.sign_general_manager)
      or (rtrim(ifnull(old.sign_chairman,''))<>'' and new.sign_chairman is not old.sign_chairman)
      or (rtrim(ifnull(old.sign_checker,''))<>''
          and (new.sign_checker is not old.sign_checker or new.total_amount_sign is not old.total_amount_sign
               or new.supplier_sign is not old.supplier_sign)
          and not (new.sign_checker is old.sign_checker and new.total_amount_sign is new.total_amount
                   and new.supplier_sign is new.supplier
                   and length(ifnull(new.process_record,''))>length(ifnull(old.process_record,''))))
      or (rtrim(ifnull(old.backup_n,'')) in ('W','X','Z') and new.backup_n is not old.backup_n
          and not ((rtrim(ifnull(new.sign_depart_manager,''))<>'' or rtrim(ifnull(new.sign_general_manager,''))<>''
                    or rtrim(ifnull(new.sign_chairman,''))<>'')
                   and length(ifnull(new.process_record,''))>length(ifnull(old.process_record,''))))
      or (old.process_record is not null
          and substr(ifnull(new.process_record,''),1,length(old.process_record)) is not old.process_record))
     and not corvane_procedure()
    begin select raise(abort, 'corvane_locked: 合同已签字或已申请签字，不能修改。'); end;
create trigger if not exists ordera_lock_delete before delete on ordera
    when (rtrim(ifnull(old.sign_depart_manager,''))<>'' or rtrim(ifnull(old.sign_general_manager,''))<>''
      or rtrim(ifnull(old.sign_chairman,''))<>'' or rtrim(ifnull(old.backup_n,'')) in ('W','X','Z'))
    begin select raise(abort, 'corvane_locked: 合同已签字或已申请签字，不能修改。'); end;
create trigger if not exists orderb_lock_insert before insert on orderb
    when exists (select 1 from ordera a where rtrim(a.orderno)=rtrim(new.orderno) and (rtrim(ifnull(a.sign_depart_manager,''))<>'' or rtrim(ifnull(a.sign_general_manager,''))<>''
      or rtrim(ifnull(a.sign_chairman,''))<>'' or rtrim(ifnull(a.backup_n,'')) in ('W','X','Z')))
    begin select raise(abort, 'corvane_locked: 合同已签字或已申请签字，不能修改。'); end;
-- An update that changes nothing (what a save or a signature sends to hold a line it read)
-- is no change.
drop trigger if exists orderb_lock_update;
create trigger orderb_lock_update before update on orderb
    when (old.orderno is not new.orderno or old.goodno is not new.goodno or old.IsPrint_Goodno is not new.IsPrint_Goodno or old.sequence is not new.sequence or old.chinese_description is not new.chinese_description or old.quantity is not new.quantity or old.unit is not new.unit or old.price is not new.price or old.amount is not new.amount or old.hscode is not new.hscode or old.drawback_rate is not new.drawback_rate or old.comments is not new.comments or old.CommentsNoPrint is not new.CommentsNoPrint or old.id is not new.id or old.IsPrint_quantity is not new.IsPrint_quantity)
     and exists (select 1 from ordera a where rtrim(a.orderno) in (rtrim(old.orderno), rtrim(new.orderno))
                 and (rtrim(ifnull(a.sign_depart_manager,''))<>'' or rtrim(ifnull(a.sign_general_manager,''))<>''
      or rtrim(ifnull(a.sign_chairman,''))<>'' or rtrim(ifnull(a.backup_n,'')) in ('W','X','Z')))
    begin select raise(abort, 'corvane_locked: 合同已签字或已申请签字，不能修改。'); end;
create trigger if not exists orderb_lock_delete before delete on orderb
    when exists (select 1 from ordera a where rtrim(a.orderno)=rtrim(old.orderno) and (rtrim(ifnull(a.sign_depart_manager,''))<>'' or rtrim(ifnull(a.sign_general_manager,''))<>''
      or rtrim(ifnull(a.sign_chairman,''))<>'' or rtrim(ifnull(a.backup_n,'')) in ('W','X','Z')))
    begin select raise(abort, 'corvane_locked: 合同已签字或已申请签字，不能修改。'); end;
-- A signature's record is never changed; only the amendment moves it to the archive.
create trigger if not exists contract_signature_kept before update on contract_signature
    begin select raise(abort, 'corvane_locked: 签字记录不能修改。'); end;
create trigger if not exists contract_signature_delete before delete on contract_signature
    when not corvane_procedure()
    begin select raise(abort, 'corvane_locked: 签字记录不能删除。'); end;

-- @database pubdict

create table if not exists units (
    code char(5) not null,
    name char(20),
    namee char(30),
    nameesingle char(20)
);
create unique index if not exists units_code on units(rtrim(code));

create table if not exists hscode (
    code char(16) not null,
    name varchar(84),
    drawback_rate float
);
create unique index if not exists hscode_code on hscode(rtrim(code));

create table if not exists trade_method (
    code char(10) not null,
    name char(40),
    numc_prefix char(3),
    trade_attribute char(1)
);
create unique index if not exists trade_method_code on trade_method(rtrim(code));

create table if not exists running_parameter (
    code char(30) not null,
    value float,
    textvalue char(80),
    note char(60)
);
create unique index if not exists running_parameter_code on running_parameter(rtrim(code));

create table if not exists document_notes (
    code char(10) not null,
    note text,
    site char(10)
);

create table if not exists factory (
    code char(5) not null,
    name char(40),
    departcode char(10)
);
create unique index if not exists factory_code on factory(code);

create table if not exists corp_set (
    order_tax char(30),
    code char(1),
    name_ch char(60),
    name_en char(80),
    addr_ch char(60),
    addr_en char(80),
    order_bank char(60),
    account text,
    zip char(6),
    present char(8),
    name_simple char(20),
    custom_code char(16),
    corp_code char(1),
    tel char(30),
    is_default char(1),
    order_name char(60),
    pay_default char(1)
);

create table if not exists User_sign_picture (
    code char(4) not null,
    sign_picture image
);
create unique index if not exists User_sign_picture_code on User_sign_picture(rtrim(code));

-- @database miskernel

create table if not exists users (
    UserID char(4) not null,
    UserName char(10),
    PassWord char(10),
    Dept char(2),
    classId char(1),
    default_access_range char(1),
    default_access_object char(4),
    default_access_action char(1),
    default_no char(1),
    run_expense_rate1 float,
    run_expense_rate2 float,
    Title char(12),
    EName char(20),
    Email char(40),
    Tel char(20),
    Fax char(20),
    Notes char(40),
    sign_password int
);
create unique index if not exists users_userid on users(rtrim(UserID));
create index if not exists users_userid_order on users(UserID);

create table if not exists dept (
    DeptId char(2) not null,
    deptname char(20),
    classid char(1)
);
create unique index if not exists dept_deptid on dept(rtrim(DeptId));
