#include "db/dataset.h"

#include "db/rowsource.h"
#include "support/errors.h"

TField::TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType)
    : QObject(dataSet)
    , m_dataSet(dataSet)
    , m_fieldName(fieldName)
    , m_dataType(dataType)
{
    dataSet->addField(this);
}

QString TField::AsString() const
{
    return AsStringView().toString();
}

QStringView TField::AsStringView() const
{
    return m_dataSet->valueOf(*this).value_or(QStringView());
}

bool TField::IsNull() const
{
    return !m_dataSet->utf8Of(*this).has_value();
}

QByteArrayView TField::AsUtf8View() const
{
    return m_dataSet->utf8Of(*this).value_or(QByteArrayView());
}

bool TField::accepts(db::ColumnKind kind) const
{
    switch (m_dataType) {
    case TFieldType::WideString: return kind == db::ColumnKind::Text || kind == db::ColumnKind::AnyText;
    case TFieldType::Memo: return kind == db::ColumnKind::Memo || kind == db::ColumnKind::AnyText;
    case TFieldType::Unknown: return true;
    }
    return false;
}

QString TField::typeName(TFieldType type)
{
    switch (type) {
    case TFieldType::WideString: return QStringLiteral("WideString");
    case TFieldType::Memo: return QStringLiteral("Memo");
    case TFieldType::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

TDataSet::~TDataSet() = default;

EDatabaseError TDataSet::error(const QString &text) const
{
    return EDatabaseError(QStringLiteral("%1: %2").arg(objectName(), text));
}

TField *TDataSet::FindField(const QString &name) const
{
    const int i = db::indexOfName(m_fields, name, [](const TField *field) { return field->FieldName(); });
    return i < 0 ? nullptr : m_fields.at(i);
}

TField *TDataSet::FieldByName(const QString &name) const
{
    if (TField *field = FindField(name))
        return field;
    throw error(QStringLiteral("Field '%1' not found").arg(name));
}

void TDataSet::clearFields()
{
    const QList<TField *> fields = std::exchange(m_fields, {});
    qDeleteAll(fields);
}

void TDataSet::Open()
{
    if (Active())
        return;
    Rows rows = openRows();
    std::unique_ptr<db::RowSource> source;
    if (rows.cursor && rows.forwardOnly) {
        // Read as the dataset moves: the store's read stays open until the last row or Close().
        source = db::streamRows(std::move(rows.cursor));
    } else {
        // A cursor is read to its end and closed at once: no read of the store stays open.
        source = rows.cursor ? db::readRows(*rows.cursor) : db::givenRows(std::move(rows.rows));
        rows.cursor.reset();
        if (rows.deferred)
            source = db::withDeferredValues(std::move(source), std::move(rows.deferred));
    }
    m_source = std::move(source);
    m_hasRow = m_source->onRow();
    m_eof = !m_hasRow;
    m_state = TDataSetState::dsBrowse;
    emit stateChanged();
    emit recordChanged();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    m_source.reset();
    m_hasRow = false;
    m_eof = true;
    closeRows();
    setState(TDataSetState::dsInactive);
    emit recordChanged();
}

void TDataSet::Next()
{
    if (!Active() || m_eof)
        return;
    Cancel();
    try {
        m_hasRow = m_source->next();
    } catch (...) {
        // The source says where a row that could not be read left it.
        m_hasRow = m_source->onRow();
        m_eof = !m_hasRow;
        throw;
    }
    m_eof = !m_hasRow;
    emit recordChanged();
}

std::int64_t TDataSet::RecordCount() const
{
    return Active() ? m_source->count() : 0;
}

db::RowKey TDataSet::Bookmark() const
{
    return m_hasRow ? m_source->key() : 0;
}

std::optional<QStringView> TDataSet::valueOf(const TField &field) const
{
    if (!m_hasRow || field.m_valueIndex < 0)
        return std::nullopt;
    return field.m_deferred ? m_source->deferredValue(field.m_valueIndex) : m_source->value(field.m_valueIndex);
}

std::optional<QByteArrayView> TDataSet::utf8Of(const TField &field) const
{
    if (!m_hasRow || field.m_valueIndex < 0)
        return std::nullopt;
    if (!field.m_deferred)
        return m_source->utf8(field.m_valueIndex, m_utf8);
    const std::optional<QStringView> text = m_source->deferredValue(field.m_valueIndex);
    if (!text)
        return std::nullopt;
    m_utf8 = text->toUtf8();
    return QByteArrayView(m_utf8);
}

void TDataSet::Edit()
{
    if (m_state == TDataSetState::dsBrowse && m_hasRow)
        setState(TDataSetState::dsEdit);
}

void TDataSet::Cancel()
{
    if (m_state == TDataSetState::dsEdit)
        setState(TDataSetState::dsBrowse);
}

void TDataSet::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}
