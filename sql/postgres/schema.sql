-- Corvane PostgreSQL schema.
--
-- Cut into sections by "-- @database NAME" lines: "common" runs first on every database,
-- "contracts" on the current and the history contract database, "pubdict" and
-- "miskernel" on theirs. The tool sends each section as one script, so statements may
-- span lines and function bodies may hold ";".
--
-- Fixed-width text is a varchar domain named fixcharN: N is the width in GBK bytes (a
-- character outside ASCII counts two), which the client reads from the domain name to
-- pad values as SQL Server's char(N) keeps them. char(N) is not used because PostgreSQL
-- pads it by characters and drops its trailing blanks in "||" and in comparisons with
-- text. Comparisons trim trailing blanks on both sides; the indexes that serve look-ups
-- are built on the same rtrim() expressions.

-- @database common

-- Bytes a text takes in GBK, counted as the client counts them.
create or replace function gbk_width(v text) returns int
language sql immutable strict parallel safe as
$$ select length(v) + length(regexp_replace(v, '[\u0001-\u007f]', '', 'g')) $$;

-- The text blank-padded to width GBK bytes, cut (never inside a character) when longer.
create or replace function gbk_pad(v text, width int) returns text
language plpgsql immutable parallel safe as
$$
declare
    r text := coalesce(v, '');
begin
    while gbk_width(r) > width loop
        r := left(r, -1);
    end loop;
    return r || repeat(' ', width - gbk_width(r));
end
$$;

do $$
declare
    w int;
begin
    foreach w in array array[1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 30, 40, 60, 80, 100] loop
        if not exists (select 1 from pg_type where typname = 'fixchar' || w) then
            execute format('create domain fixchar%s as varchar(%s) check (gbk_width(value) <= %s)',
                           w, w, w);
        end if;
    end loop;
    if not exists (select 1 from pg_type where typname = 'money8') then
        -- Amounts are read and written by the client as doubles, unrounded.
        create domain money8 as double precision;
    end if;
end
$$;

-- @database contracts

create table if not exists ordera (
    orderno fixchar16 not null,
    numc fixchar16 not null,
    trade_method fixchar10,
    depart fixchar2,
    saler fixchar4,
    inputer fixchar4,
    inputdate timestamp(3),
    sign_site fixchar20,
    signdate timestamp(3),
    supplier fixchar5,
    telephone varchar(40),
    fax varchar(40),
    total_quantity double precision,
    total_amount money8,
    comments text,
    IsDrawback fixchar1,
    total_drawback_Amount money8,
    backup_n fixchar1,
    sign_depart_manager fixchar4,
    sign_general_manager fixchar4,
    general_terms text,
    complete fixchar1,
    process_record text,
    sign_checker fixchar4,
    total_amount_sign money8,
    supplier_sign fixchar5,
    sign_chairman fixchar4
);
create unique index if not exists ordera_orderno on ordera(orderno);
create unique index if not exists ordera_orderno_trim on ordera(rtrim(orderno));
-- The number without its 6th character (which follows the export contract) and the period
-- part alone: the number function looks both up.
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
    (case when substr(orderno,7,1) collate "C" between '3' and '9'
              then '0'||substr(orderno,7,1)
         else substr(orderno,7,2) end
    || substr(orderno,3,3)
    || case when substr(orderno,7,1) collate "C" between '3' and '9' then substr(orderno,8,6)
            else substr(orderno,9,6) end) collate "C" desc nulls last)
    include (orderno, backup_n, sign_depart_manager, sign_checker, sign_general_manager, complete, numc);
create index if not exists ordera_key_list_depart on ordera(rtrim(depart),
    (case when substr(orderno,7,1) collate "C" between '3' and '9'
              then '0'||substr(orderno,7,1)
         else substr(orderno,7,2) end
    || substr(orderno,3,3)
    || case when substr(orderno,7,1) collate "C" between '3' and '9' then substr(orderno,8,6)
            else substr(orderno,9,6) end) collate "C" desc nulls last)
    include (orderno, backup_n, sign_depart_manager, sign_checker, sign_general_manager, complete, numc, depart);
create index if not exists ordera_key_list_saler on ordera(rtrim(saler),
    (case when substr(orderno,7,1) collate "C" between '3' and '9'
              then '0'||substr(orderno,7,1)
         else substr(orderno,7,2) end
    || substr(orderno,3,3)
    || case when substr(orderno,7,1) collate "C" between '3' and '9' then substr(orderno,8,6)
            else substr(orderno,9,6) end) collate "C" desc nulls last)
    include (orderno, backup_n, sign_depart_manager, sign_checker, sign_general_manager, complete, numc, saler);

create table if not exists orderb (
    orderno fixchar16 not null,
    goodno fixchar20 not null,
    IsPrint_Goodno fixchar1,
    sequence int not null,
    chinese_description varchar(100),
    quantity double precision,
    unit fixchar5,
    price double precision,
    amount money8,
    hscode fixchar16,
    drawback_rate double precision,
    comments text,
    CommentsNoPrint text,
    id serial primary key,
    IsPrint_quantity fixchar1
);
create index if not exists orderb_orderno_sequence on orderb(orderno, sequence);
create index if not exists orderb_orderno_trim on orderb(rtrim(orderno), sequence);

-- Archived copies taken before an amendment; a contract may be archived several times,
-- archive_no counts them per contract.
create table if not exists backup_ordera (
    orderno fixchar16 not null,
    numc fixchar16 not null,
    trade_method fixchar10,
    depart fixchar2,
    saler fixchar4,
    inputer fixchar4,
    inputdate timestamp(3),
    sign_site fixchar20,
    signdate timestamp(3),
    supplier fixchar5,
    telephone varchar(40),
    fax varchar(40),
    total_quantity double precision,
    total_amount money8,
    comments text,
    IsDrawback fixchar1,
    total_drawback_Amount money8,
    backup_n fixchar1,
    sign_depart_manager fixchar4,
    sign_general_manager fixchar4,
    general_terms text,
    complete fixchar1,
    process_record text,
    sign_checker fixchar4,
    total_amount_sign money8,
    supplier_sign fixchar5,
    sign_chairman fixchar4,
    archive_no int not null,
    archived timestamp(3),
    archived_by varchar(20)
);
create unique index if not exists backup_ordera_key on backup_ordera(rtrim(orderno), archive_no);

create table if not exists backup_orderb (
    orderno fixchar16 not null,
    goodno fixchar20 not null,
    IsPrint_Goodno fixchar1,
    sequence int not null,
    chinese_description varchar(100),
    quantity double precision,
    unit fixchar5,
    price double precision,
    amount money8,
    hscode fixchar16,
    drawback_rate double precision,
    comments text,
    CommentsNoPrint text,
    id int,
    IsPrint_quantity fixchar1,
    archive_no int not null
);
create index if not exists backup_orderb_key on backup_orderb(rtrim(orderno), archive_no, sequence);

-- Export sales contracts: owned by the export module, read here.
create table if not exists contracta (
    numc fixchar16 not null,
    saler fixchar4,
    depart fixchar2,
    trade_method fixchar10,
    tel fixchar20,
    fax fixchar20,
    isdrawback fixchar1,
    isprint_goodno fixchar1,
    customer varchar(60),
    signdate timestamp(3)
);
create unique index if not exists contracta_numc on contracta(rtrim(numc));
create index if not exists contracta_saler on contracta(rtrim(saler));
create index if not exists contracta_depart on contracta(rtrim(depart));

create table if not exists contractb (
    numc fixchar16 not null,
    goodno fixchar20 not null,
    chinese_description fixchar100,
    quantity double precision,
    unit fixchar5,
    buy_price double precision,
    hscode fixchar16,
    drawback_rate double precision,
    Isprint_quantity fixchar1,
    sequence int,
    comments text
);
create index if not exists contractb_numc on contractb(rtrim(numc), sequence);

-- Numbers issued and not yet saved; host is the workstation that drew the number.
create table if not exists orderno_inuse_table (
    orderno fixchar16 not null,
    user_code fixchar4,
    issued timestamp(3),
    host varchar(64)
);
alter table orderno_inuse_table add column if not exists host varchar(64);
create unique index if not exists orderno_inuse_orderno on orderno_inuse_table(rtrim(orderno));
create index if not exists orderno_inuse_no6 on orderno_inuse_table(rtrim(substr(orderno, 1, 5) || substr(orderno, 7)));
create index if not exists orderno_inuse_tail on orderno_inuse_table(rtrim(substr(orderno, 7)));

-- Numbers given back without a contract: the reservation as it stood, and when it went.
-- Written by the release in its transaction; the number ledger tells them from numbers
-- never accounted for.
create table if not exists orderno_released (
    orderno fixchar16 not null,
    user_code fixchar4,
    host varchar(64),
    issued timestamp(3),
    released timestamp(3)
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
    id serial primary key,
    orderno fixchar16 not null,
    created timestamp(3),
    user_name varchar(20),
    backup_n fixchar1,
    archive_no int,
    document text
);
create index if not exists order_change_document_orderno on order_change_document(rtrim(orderno), id);

-- The MIS message board.
create table if not exists bbs (
    id serial primary key,
    title varchar(200),
    fromwho fixchar4,
    content varchar(200),
    sendtime timestamp(3),
    userid varchar(255),
    alluser fixchar1
);

-- Signatures recorded with the fingerprint of the content the signer saw (see
-- contract_fingerprint below); level is depart_manager, checker, general_manager or chairman.
create table if not exists contract_signature (
    id serial primary key,
    orderno fixchar16 not null,
    level varchar(20) not null check (level in ('depart_manager', 'checker', 'general_manager', 'chairman')),
    signer fixchar4,
    signed_at timestamp(3),
    fingerprint varchar(64)
);
create index if not exists contract_signature_orderno on contract_signature(rtrim(orderno), level, id);

-- The records of a contract's signatures, archived with it by an amendment.
create table if not exists backup_contract_signature (
    id int,
    orderno fixchar16 not null,
    level varchar(20) not null,
    signer fixchar4,
    signed_at timestamp(3),
    fingerprint varchar(64),
    archive_no int not null
);
create index if not exists backup_contract_signature_key on backup_contract_signature(rtrim(orderno), archive_no);

-- The version of the contract schema a library was made or last upgraded to (one row).
create table if not exists corvane_schema (
    version int not null
);

-- ---- fingerprint ---------------------------------------------------------------------------
-- The canonical text of a contract's content: "H|" and the header's business columns, then
-- for every line, ordered by sequence and then by its own text in byte order, a newline,
-- "L|" and the line's columns; columns separated by "|". Text without trailing blanks, with
-- "\", "|" and newlines escaped by a backslash; numbers rounded to 4 decimals (the double
-- taken at 15 significant digits, halves away from zero); timestamps to the millisecond;
-- null as \N. The embedded engine writes the same text in C++ (sql/sqlite/fingerprint.cpp):
-- the two must not drift apart, a test compares them on the demo.

create or replace function fp_text(v text) returns text
language sql immutable parallel safe as
$$ select case when v is null then '\N'
               else replace(replace(replace(rtrim(v), '\', '\\'), '|', '\|'), chr(10), '\n') end $$;

create or replace function fp_number(v double precision) returns text
language sql immutable parallel safe as
$$ select coalesce(round(v::numeric, 4)::text, '\N') $$;

create or replace function fp_int(v int) returns text
language sql immutable parallel safe as
$$ select coalesce(v::text, '\N') $$;

create or replace function fp_time(v timestamp) returns text
language sql immutable parallel safe as
$$ select coalesce(to_char(v, 'YYYY-MM-DD HH24:MI:SS.MS'), '\N') $$;

create or replace function contract_fingerprint_text(p_orderno text) returns text
language sql stable as
$$
select 'H|' || concat_ws('|', fp_text(a.orderno), fp_text(a.numc), fp_text(a.trade_method),
           fp_text(a.depart), fp_text(a.saler), fp_text(a.inputer), fp_time(a.inputdate),
           fp_text(a.sign_site), fp_time(a.signdate), fp_text(a.supplier), fp_text(a.telephone),
           fp_text(a.fax), fp_number(a.total_quantity), fp_number(a.total_amount),
           fp_text(a.comments), fp_text(a.IsDrawback), fp_number(a.total_drawback_Amount),
           fp_text(a.general_terms))
       || coalesce((select string_agg(chr(10) || l.t, '' order by l.sequence, l.t collate "C")
                      from (select b.sequence,
                                   'L|' || concat_ws('|', fp_text(b.goodno), fp_text(b.IsPrint_Goodno),
                                       fp_int(b.sequence), fp_text(b.chinese_description),
                                       fp_number(b.quantity), fp_text(b.unit), fp_number(b.price),
                                       fp_number(b.amount), fp_text(b.hscode),
                                       fp_number(b.drawback_rate), fp_text(b.comments),
                                       fp_text(b.CommentsNoPrint), fp_text(b.IsPrint_quantity)) as t
                              from orderb b where rtrim(b.orderno) = rtrim(a.orderno)) l), '')
  from ordera a where rtrim(a.orderno) = rtrim(p_orderno)
$$;

-- SHA-256 of the canonical text's UTF-8 bytes, in lower-case hex; null for no contract.
create or replace function contract_fingerprint(p_orderno text) returns text
language sql stable as
$$ select encode(sha256(convert_to(contract_fingerprint_text(p_orderno), 'UTF8')), 'hex') $$;

-- ---- lock ----------------------------------------------------------------------------------
-- A contract is locked while the stored row carries a department manager's, general
-- manager's or chairman's signature or a pending letter (W, X, Z). A locked contract's
-- content (the columns the fingerprint reads, its lines) cannot change and it cannot be
-- deleted; complete (executed) and the approval bookkeeping are not content. Signing sets
-- signatures, moves the letter and appends to the log; anything else done to the bookkeeping
-- of a locked contract (a signature or the finance check cleared or changed, the letter moved
-- other than by a signing, which leaves a signature standing and a line more in the log, the
-- log rewritten) belongs to the amendment and the
-- application, and is let through only when one of their functions is on the call stack. The
-- stack names a function by its schema unless it is found through the search path, and a
-- login allowed to write rows but not to create functions cannot put one of those names
-- there; a transaction-local setting would be one statement away for any client. Every
-- refusal names corvane_locked (SQLSTATE CV001), which the client maps to its message.

create or replace function contract_is_locked(dm text, gm text, ch text, letter text) returns boolean
language sql immutable parallel safe as
$$ select coalesce(rtrim(dm), '') <> '' or coalesce(rtrim(gm), '') <> '' or coalesce(rtrim(ch), '') <> ''
          or coalesce(rtrim(letter), '') in ('W', 'X', 'Z') $$;

drop function if exists contract_number_locked(text);

create or replace function contract_write_sanctioned() returns boolean
language plpgsql volatile as
$$
declare
    stack text;
begin
    get diagnostics stack = pg_context;
    return stack ~ '(^|\n)PL/pgSQL function (order_update_archieve|order_update_compare)\(';
end
$$;

create or replace function contract_lock_refuse(what text) returns void
language plpgsql as
$$
begin
    raise exception using errcode = 'CV001', message = 'corvane_locked: ' || what;
end
$$;

create or replace function ordera_lock() returns trigger
language plpgsql as
$$
declare
    signing boolean;
begin
    if not contract_is_locked(old.sign_depart_manager, old.sign_general_manager,
                              old.sign_chairman, old.backup_n) then
        return case when tg_op = 'DELETE' then old else new end;
    end if;
    if tg_op = 'DELETE' then
        perform contract_lock_refuse(format('合同 %s 已签字或已申请签字，不能删除。', rtrim(old.orderno)));
    end if;
    if (old.orderno, old.numc, old.trade_method, old.depart, old.saler, old.inputer,
        old.inputdate, old.sign_site, old.signdate, old.supplier, old.telephone, old.fax,
        old.total_quantity, old.total_amount, old.comments, old.IsDrawback, old.total_drawback_Amount, old.general_terms)
       is distinct from
       (new.orderno, new.numc, new.trade_method, new.depart, new.saler, new.inputer,
        new.inputdate, new.sign_site, new.signdate, new.supplier, new.telephone, new.fax,
        new.total_quantity, new.total_amount, new.comments, new.IsDrawback, new.total_drawback_Amount, new.general_terms) then
        perform contract_lock_refuse(format('合同 %s 已签字或已申请签字，不能修改。', rtrim(old.orderno)));
    end if;
    -- A signing leaves a signature standing and a line more in the log (a signer may sign
    -- again a column he signed before).
    signing := contract_is_locked(new.sign_depart_manager, new.sign_general_manager,
                                  new.sign_chairman, null)
               and length(coalesce(new.process_record, '')) > length(coalesce(old.process_record, ''));
    if ((coalesce(rtrim(old.sign_depart_manager), '') <> '' and new.sign_depart_manager is distinct from old.sign_depart_manager)
        or (coalesce(rtrim(old.sign_general_manager), '') <> '' and new.sign_general_manager is distinct from old.sign_general_manager)
        or (coalesce(rtrim(old.sign_chairman), '') <> '' and new.sign_chairman is distinct from old.sign_chairman)
        or (coalesce(rtrim(old.sign_checker), '') <> ''
            and (new.sign_checker, new.total_amount_sign, new.supplier_sign)
                is distinct from (old.sign_checker, old.total_amount_sign, old.supplier_sign)
            -- The checker signing again records the amount and supplier of now.
            and not (new.sign_checker is not distinct from old.sign_checker
                     and (new.total_amount_sign, new.supplier_sign)
                         is not distinct from (new.total_amount, new.supplier)
                     and length(coalesce(new.process_record, '')) > length(coalesce(old.process_record, ''))))
        or (coalesce(rtrim(old.backup_n), '') in ('W', 'X', 'Z')
            and new.backup_n is distinct from old.backup_n and not signing)
        or (old.process_record is not null
            and left(coalesce(new.process_record, ''), length(old.process_record)) <> old.process_record))
       and not contract_write_sanctioned() then
        perform contract_lock_refuse(format('合同 %s 的签字只能由签字、申请签字或更改改变。', rtrim(old.orderno)));
    end if;
    return new;
end
$$;

create or replace function orderb_lock() returns trigger
language plpgsql as
$$
declare
    no text;
begin
    -- An update that changes nothing (what a save or a signature sends to hold a line it
    -- read) is no change.
    if tg_op = 'UPDATE' and new is not distinct from old then
        return new;
    end if;
    -- The look-ups are written here rather than through a function of their own: a plain
    -- statement keeps its plan for the session, a function with a subquery would be planned
    -- again for every line a save writes.
    if tg_op <> 'INSERT' then
        no := rtrim(old.orderno);
        if exists (select 1 from ordera a where rtrim(a.orderno) = no
                      and contract_is_locked(a.sign_depart_manager, a.sign_general_manager,
                                             a.sign_chairman, a.backup_n)) then
            perform contract_lock_refuse(format('合同 %s 已签字或已申请签字，明细不能修改。', no));
        end if;
    end if;
    if tg_op <> 'DELETE' and rtrim(new.orderno) is distinct from no then
        no := rtrim(new.orderno);
        if exists (select 1 from ordera a where rtrim(a.orderno) = no
                      and contract_is_locked(a.sign_depart_manager, a.sign_general_manager,
                                             a.sign_chairman, a.backup_n)) then
            perform contract_lock_refuse(format('合同 %s 已签字或已申请签字，明细不能修改。', no));
        end if;
    end if;
    return case when tg_op = 'DELETE' then old else new end;
end
$$;

-- A signature's record is never changed; only the amendment moves it to the archive.
create or replace function contract_signature_lock() returns trigger
language plpgsql as
$$
begin
    if tg_op = 'UPDATE' or not contract_write_sanctioned() then
        perform contract_lock_refuse('签字记录不能修改或删除。');
    end if;
    return old;
end
$$;

create or replace trigger ordera_lock before update or delete on ordera
    for each row execute function ordera_lock();
create or replace trigger orderb_lock before insert or update or delete on orderb
    for each row execute function orderb_lock();
create or replace trigger contract_signature_lock before update or delete on contract_signature
    for each row execute function contract_signature_lock();

-- @database pubdict

create table if not exists units (
    code fixchar5 not null,
    name fixchar20,
    namee fixchar30,
    nameesingle fixchar20
);
create unique index if not exists units_code on units(rtrim(code));

create table if not exists hscode (
    code fixchar16 not null,
    name varchar(84),
    drawback_rate double precision
);
create unique index if not exists hscode_code on hscode(rtrim(code));

create table if not exists trade_method (
    code fixchar10 not null,
    name fixchar40,
    numc_prefix fixchar3,
    trade_attribute fixchar1
);
create unique index if not exists trade_method_code on trade_method(rtrim(code));

create table if not exists running_parameter (
    code fixchar30 not null,
    value double precision,
    textvalue fixchar80,
    note fixchar60
);
create unique index if not exists running_parameter_code on running_parameter(rtrim(code));

create table if not exists document_notes (
    code fixchar10 not null,
    note text,
    site fixchar10
);

create table if not exists factory (
    code fixchar5 not null,
    name fixchar40,
    departcode fixchar10
);
create unique index if not exists factory_code on factory(code);

create table if not exists corp_set (
    order_tax fixchar30,
    code fixchar1,
    name_ch fixchar60,
    name_en fixchar80,
    addr_ch fixchar60,
    addr_en fixchar80,
    order_bank fixchar60,
    account text,
    zip fixchar6,
    present fixchar8,
    name_simple fixchar20,
    custom_code fixchar16,
    corp_code fixchar1,
    tel fixchar30,
    is_default fixchar1,
    order_name fixchar60,
    pay_default fixchar1
);

create table if not exists User_sign_picture (
    code fixchar4 not null,
    sign_picture bytea
);
create unique index if not exists User_sign_picture_code on User_sign_picture(rtrim(code));

-- @database miskernel

create table if not exists users (
    UserID fixchar4 not null,
    UserName fixchar10,
    PassWord fixchar10,
    Dept fixchar2,
    classId fixchar1,
    default_access_range fixchar1,
    default_access_object fixchar4,
    default_access_action fixchar1,
    default_no fixchar1,
    run_expense_rate1 double precision,
    run_expense_rate2 double precision,
    Title fixchar12,
    EName fixchar20,
    Email fixchar40,
    Tel fixchar20,
    Fax fixchar20,
    Notes fixchar40,
    sign_password int
);
create unique index if not exists users_userid on users(rtrim(UserID));
create index if not exists users_userid_order on users(UserID);

create table if not exists dept (
    DeptId fixchar2 not null,
    deptname fixchar20,
    classid fixchar1
);
create unique index if not exists dept_deptid on dept(rtrim(DeptId));
