#include "platform/db/key_list.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

namespace corvane::db {

KeyList::KeyList(Connection* conn, const QString& name, QObject* parent)
    : Query(conn, name, parent) {
    rowsHeldElsewhere_ = true;
}

QList<ColumnInfo> KeyList::readBlock(const QString& sql, const QVariantMap& binds, Block& block,
                                     bool reversed) const {
    // Filled through raw pointers into blocks grown by doubling: an append per value
    // through the containers cost more than the engine's own reading of the list.
    QByteArray text;
    QVector<quint32> ends;
    qsizetype used = 0, cells = 0;
    const QList<ColumnInfo> columns = conn_->selectText(
        sql, binds,
        [&](const char* const* value, const int* length, int count) {
            if (cells + count > ends.size())
                ends.resize(std::max(2 * ends.size(), cells + count) + 1024);
            quint32* end = ends.data() + cells;
            cells += count;
            for (int i = 0; i < count; ++i) {
                if (!value[i]) {
                    end[i] = quint32(used) | nullBit;
                    continue;
                }
                const qsizetype n = length[i];
                if (quint64(used + n) >= nullBit)
                    throw DbError(QStringLiteral("%1: 列表过长").arg(name()));
                if (used + n > text.size()) text.resize(std::max(2 * text.size(), used + n) + 4096);
                std::memcpy(text.data() + used, value[i], size_t(n));
                used += n;
                end[i] = quint32(used);
            }
        },
        read_);
    const int fields = int(columns.size());
    text.resize(used);
    ends.resize(cells);
    block.rows = fields > 0 ? int(cells / fields) : 0;
    if (reversed && block.rows > 1) {
        // Rows read from the end of a stretch come nearest first: packed again in list order.
        QByteArray ordered;
        ordered.reserve(used);
        QVector<quint32> orderedEnds;
        orderedEnds.reserve(cells);
        for (int r = block.rows - 1; r >= 0; --r) {
            for (int f = 0; f < fields; ++f) {
                const qsizetype cell = qsizetype(r) * fields + f;
                const quint32 start = cell == 0 ? 0 : ends.at(cell - 1) & ~nullBit;
                const quint32 end = ends.at(cell);
                ordered.append(text.constData() + start, (end & ~nullBit) - start);
                orderedEnds.append(quint32(ordered.size()) | (end & nullBit));
            }
        }
        text = std::move(ordered);
        ends = std::move(orderedEnds);
    }
    // Only the text itself stays held.
    text.squeeze();
    ends.squeeze();
    block.text = std::move(text);
    block.ends = std::move(ends);
    return columns;
}

QVariantMap KeyList::binds(std::initializer_list<std::pair<QString, QVariant>> own) const {
    QVariantMap all = params_;
    for (const auto& [name, value] : own) all.insert(name, value);
    return all;
}

void KeyList::readRows(QList<ColumnInfo>& columns, QVector<Row>&) {
    blocks_.clear();
    lastBlock_ = nullptr;
    all_ = Block();
    rows_ = 0;
    counted_ = true;
    anchorField_ = -1;
    if (!paged()) {
        columns = readBlock(effectiveSql(), params_, all_, false);
        fields_ = int(columns.size());
        return;
    }
    // Not counted here: the count walks the whole list (or the index's pages), which a
    // start showing its first page does not need.
    Block first;
    columns = readBlock(
        pages_.head,
        binds({{QStringLiteral("page_rows"), pages_.pageRows}, {QStringLiteral("skip"), 0}}), first,
        false);
    fields_ = int(columns.size());
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).name.compare(pages_.anchorField, Qt::CaseInsensitive) == 0)
            anchorField_ = i;
    if (anchorField_ < 0)
        throw DbError(QStringLiteral("%1: no field %2").arg(name(), pages_.anchorField));
    // A short first page is the whole list.
    rows_ = first.rows;
    counted_ = first.rows < std::max(1, pages_.pageRows);
    if (first.rows > 0) keep(0, std::move(first));
}

int KeyList::heldRowCount() const {
    if (!paged()) return fields_ > 0 ? int(all_.ends.size() / fields_) : 0;
    countRows();
    return rows_;
}

void KeyList::countRows() const {
    if (counted_) return;
    // A contract another workstation saved since the first page may be counted already;
    // one deleted meanwhile still holds its place among the rows read.
    rows_ = std::max(conn_->selectValue(pages_.count, params_).toInt(), heldEnd());
    counted_ = true;
}

int KeyList::heldEnd() const {
    if (!paged()) return heldRowCount();
    if (blocks_.empty()) return 0;
    const auto last = std::prev(blocks_.end());
    return last->first + last->second.rows;
}

bool KeyList::heldRowExists(int row) const {
    if (!paged() || counted_) return row < heldRowCount();
    const int end = heldEnd();
    if (row < end) return true;
    // The next row past those held: the page after them says, and ends the list when short.
    if (row == end && end > 0) {
        fetchAround(row);
        if (row < heldEnd()) return true;
    }
    countRows();
    return row < rows_;
}

int KeyList::heldRowsKnown() const {
    return !paged() || counted_ ? heldRowCount() : heldEnd();
}

void KeyList::keep(int first, Block&& block) const {
    if (block.rows <= 0) return;
    blocks_[first] = std::move(block);
    lastBlock_ = nullptr;
}

const KeyList::Block* KeyList::blockOf(int row) const {
    if (!paged()) return &all_;
    if (lastBlock_ && row >= lastFirst_ && row < lastFirst_ + lastBlock_->rows) return lastBlock_;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto it = blocks_.upper_bound(row);
        if (it != blocks_.begin()) {
            --it;
            if (row < it->first + it->second.rows) {
                lastBlock_ = &it->second;
                lastFirst_ = it->first;
                return lastBlock_;
            }
        }
        if (attempt == 0) fetchAround(row);
    }
    return nullptr;
}

QString KeyList::anchorOf(int row) const {
    const QByteArrayView bytes = utf8(row, anchorField_);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

void KeyList::fetchAround(int row) const {
    // The stretch of rows not held that row lies in.
    auto next = blocks_.upper_bound(row);
    const bool heldAfter = next != blocks_.end();
    // Not counted yet, the stretch past the last rows held has no known end.
    int gapEnd = heldAfter ? next->first : counted_ ? rows_ : std::numeric_limits<int>::max();
    int gapStart = 0;
    if (next != blocks_.begin()) {
        const auto before = std::prev(next);
        gapStart = before->first + before->second.rows;
    }
    const int pageRows = std::max(1, pages_.pageRows);
    const QString pageRowsName = QStringLiteral("page_rows"), skip = QStringLiteral("skip"),
                  anchor = QStringLiteral("anchor");
    Block block;
    if (row == gapStart && gapStart > 0) {
        // Scrolling on past the rows held: a seek from the last of them.
        const int n = std::min(pageRows, gapEnd - row);
        readBlock(pages_.after, binds({{anchor, anchorOf(row - 1)}, {pageRowsName, n}, {skip, 0}}),
                  block, false);
        if (!counted_ && !heldAfter && block.rows < n) {
            rows_ = row + block.rows;
            counted_ = true;
        }
        block.rows = std::min(block.rows, n);
        keep(row, std::move(block));
    } else if (heldAfter && row == gapEnd - 1) {
        // Scrolling back before them: a seek from the first of them, the nearest first.
        const int n = std::min(pageRows, row + 1 - gapStart);
        readBlock(pages_.before, binds({{anchor, anchorOf(row + 1)}, {pageRowsName, n}, {skip, 0}}),
                  block, true);
        if (block.rows > n) return;
        keep(row + 1 - block.rows, std::move(block));
    } else {
        // A jump with no neighbour held: counted from the nearer end of the list, which
        // takes the count.
        countRows();
        if (!heldAfter) gapEnd = rows_;
        if (row <= rows_ - 1 - row) {
            const int n = std::min(pageRows, gapEnd - row);
            readBlock(pages_.head, binds({{skip, row}, {pageRowsName, n}}), block, false);
            block.rows = std::min(block.rows, n);
            keep(row, std::move(block));
        } else {
            const int n = std::min(pageRows, row + 1 - gapStart);
            readBlock(pages_.tail, binds({{skip, rows_ - 1 - row}, {pageRowsName, n}}), block,
                      true);
            if (block.rows > n) return;
            keep(row + 1 - block.rows, std::move(block));
        }
    }
}

int KeyList::leadingHeldRows() const {
    if (!paged()) return heldRowCount();
    int held = 0;
    for (const auto& [first, block] : blocks_) {
        if (first != held) break;
        held += block.rows;
    }
    return held;
}

int KeyList::seekRow(const QString& statement, const QVariantMap& own) const {
    if (!paged() || !active() || (counted_ && rows_ == 0)) return -1;
    QVariantMap all = params_;
    for (auto it = own.begin(); it != own.end(); ++it) all.insert(it.key(), it.value());
    Block found;
    readBlock(statement, all, found, false);
    if (found.rows == 0) return -1;
    found.rows = 1;
    const qsizetype cell = anchorField_;
    const quint32 start = cell == 0 ? 0 : found.ends.at(cell - 1) & ~nullBit;
    const QString anchor =
        QString::fromUtf8(found.text.constData() + start, (found.ends.at(cell) & ~nullBit) - start);
    const int row =
        conn_->selectValue(pages_.rank, binds({{QStringLiteral("anchor"), anchor}})).toInt();
    // A row saved after the count is past its end: it shows at the next reading.
    if (row < 0 || (counted_ && row >= rows_)) return -1;
    auto next = blocks_.upper_bound(row);
    const bool held =
        next != blocks_.begin() && row < std::prev(next)->first + std::prev(next)->second.rows;
    if (!held) {
        found.ends.resize(fields_);
        found.text.truncate(found.ends.isEmpty() ? 0 : found.ends.last() & ~nullBit);
        keep(row, std::move(found));
    }
    return row;
}

bool KeyList::isNullAt(int row, int field) const {
    const Block* block = blockOf(row);
    if (!block) return true;
    const int at = paged() ? row - lastFirst_ : row;
    return block->ends.at(qsizetype(at) * fields_ + field) & nullBit;
}

QByteArrayView KeyList::utf8(int row, int field) const {
    const Block* block = blockOf(row);
    if (!block) return {};
    const int at = paged() ? row - lastFirst_ : row;
    const qsizetype cell = qsizetype(at) * fields_ + field;
    const quint32 start = cell == 0 ? 0 : block->ends.at(cell - 1) & ~nullBit;
    const quint32 end = block->ends.at(cell) & ~nullBit;
    return QByteArrayView(block->text.constData() + start, end - start);
}

QVariant KeyList::heldValue(int row, int field) const {
    if (isNullAt(row, field)) return {};
    const QByteArrayView bytes = utf8(row, field);
    const QString text = QString::fromUtf8(bytes.data(), bytes.size());
    // Made in the client's form when asked for: a list shows a screenful of its rows.
    switch (columns_.at(field).kind) {
        case ColumnKind::Int:
        case ColumnKind::Serial:
            return int(text.toLongLong());
        case ColumnKind::Real:
        case ColumnKind::Money:
            return text.toDouble();
        case ColumnKind::DateTime: {
            const QDateTime wall = wallTime(text);
            return wall.isValid() ? QVariant(wall) : QVariant();
        }
        default:
            return text;
    }
}

void KeyList::dropHeldRows() {
    all_ = Block();
    blocks_.clear();
    lastBlock_ = nullptr;
    rows_ = 0;
    counted_ = true;
}

qsizetype KeyList::heldBytes() const {
    auto bytes = [](const Block& b) {
        return b.text.capacity() + b.ends.capacity() * qsizetype(sizeof(quint32));
    };
    qsizetype total = bytes(all_);
    for (const auto& [first, block] : blocks_) total += bytes(block);
    return total;
}

qsizetype KeyList::textBytes() const {
    qsizetype total = all_.text.size();
    for (const auto& [first, block] : blocks_) total += block.text.size();
    return total;
}

}  // namespace corvane::db
