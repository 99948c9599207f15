#include "db/dataset.h"

#include "errors.h"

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
    if (!m_dataSet->m_hasRow || m_valueIndex < 0 || m_valueIndex >= m_dataSet->m_current.values.size())
        return {};
    return m_dataSet->m_current.values.at(m_valueIndex).value_or(QString());
}

bool TField::IsNull() const
{
    if (!m_dataSet->m_hasRow || m_valueIndex < 0 || m_valueIndex >= m_dataSet->m_current.values.size())
        return true;
    return !m_dataSet->m_current.values.at(m_valueIndex).has_value();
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
    m_rows = openRows();
    m_state = TDataSetState::dsBrowse;
    moveToRow(true);
    emit stateChanged();
    emit recordChanged();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    m_rows = Rows();
    m_current = db::Row();
    m_hasRow = false;
    m_eof = true;
    closeRows();
    setState(TDataSetState::dsInactive);
    emit recordChanged();
}

void TDataSet::moveToRow(bool first)
{
    if (m_rows.cursor) {
        m_hasRow = m_rows.cursor->next(m_current);
    } else {
        if (!first)
            ++m_rows.current;
        m_hasRow = m_rows.current >= 0 && m_rows.current < m_rows.rows.size();
        if (m_hasRow)
            m_current = m_rows.rows.at(m_rows.current);
    }
    if (!m_hasRow)
        m_current = db::Row();
    m_eof = !m_hasRow;
}

void TDataSet::Next()
{
    if (!Active() || m_eof)
        return;
    Cancel();
    moveToRow(false);
    emit recordChanged();
}

std::int64_t TDataSet::RecordCount() const
{
    if (!Active())
        return 0;
    return m_rows.cursor ? m_rows.cursor->rowCount() : m_rows.rows.size();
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
