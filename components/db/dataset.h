#pragma once

// Datasets, fields and the data source: the rows a store yields, seen one current row at a
// time, with fields bound by name and kind, and data-aware controls told of every change.

#include "db/rowsource.h"
#include "db/store.h"
#include "support/errors.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TDataSet;

enum class TFieldType { WideString, Memo, Unknown };

enum class TDataSetState { dsInactive, dsBrowse, dsEdit };

class TField : public QObject
{
    Q_OBJECT
public:
    // A persistent field declared on a dataset: bound to the column of that name when it opens.
    TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType);

    const QString &FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_dataType; }
    TDataSet *DataSet() const { return m_dataSet; }

    // The value in the current row as text; an empty text for NULL or no current row.
    QString AsString() const;
    // The same text without a copy, valid until the dataset moves or closes.
    QStringView AsStringView() const;
    // Whether the current row holds NULL here (or there is no current row).
    bool IsNull() const;
    // The value as UTF-8, valid until the dataset moves or closes or this is asked again; rows read
    // one at a time hand over the store's own bytes where it keeps UTF-8.
    QByteArrayView AsUtf8View() const;

    // Whether a column of this kind can be bound to this field.
    bool accepts(db::ColumnKind kind) const;
    static QString typeName(TFieldType type);

private:
    friend class TDataSet;
    TDataSet *m_dataSet;
    QString m_fieldName;
    TFieldType m_dataType;
    int m_valueIndex = -1;   // position of this field's value in the dataset's rows
    bool m_deferred = false; // read by the row's key when asked for, not with the rows
};

class TWideStringField : public TField
{
    Q_OBJECT
public:
    TWideStringField(TDataSet *dataSet, const QString &fieldName)
        : TField(dataSet, fieldName, TFieldType::WideString)
    {}
};

class TMemoField : public TField
{
    Q_OBJECT
public:
    TMemoField(TDataSet *dataSet, const QString &fieldName)
        : TField(dataSet, fieldName, TFieldType::Memo)
    {}
};

class TDataSet : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TDataSet() override;

    bool Active() const { return m_state != TDataSetState::dsInactive; }
    TDataSetState State() const { return m_state; }
    void Open();
    void Close();

    bool Eof() const { return m_eof; }
    // Whether there is a current row at all.
    bool HasRecord() const { return m_hasRow; }
    void Next();
    // The exact number of rows: those read when the dataset opened, and the one that could not be
    // read if reading stopped at one (moving onto it raises the error); -1 for rows read one at a
    // time, whose number is known only at their end.
    std::int64_t RecordCount() const;
    // Where the current row lies in its store, for reading it again directly.
    db::RowKey Bookmark() const;

    // Puts the current row into edit mode; nothing here ever writes it back.
    void Edit();
    // Leaves edit mode, dropping whatever was changed.
    void Cancel();

    const QList<TField *> &Fields() const { return m_fields; }
    // The field of that name (case-insensitive); throws "%s: Field '%s' not found".
    TField *FieldByName(const QString &name) const;
    TField *FindField(const QString &name) const;

    // A message of this dataset's own, "<name>: <text>".
    EDatabaseError error(const QString &text) const;

signals:
    // The dataset opened, closed or changed its state.
    void stateChanged();
    // The current row is another one, or its values changed.
    void recordChanged();

protected:
    // What a dataset opens on: a cursor, read to its end as the dataset opens, with the values of
    // the columns it was asked for decoded as they are read; or rows already read. Fields bound
    // as deferred are read one row at a time, by the row's key, when something asks for them.
    // A cursor marked forward-only is instead read one row at a time as the dataset moves, and
    // holds no row but the current one.
    struct Rows
    {
        std::unique_ptr<db::RowCursor> cursor;
        QList<db::Row> rows;
        db::DeferredRead deferred;
        bool forwardOnly = false;
    };
    virtual Rows openRows() = 0;
    virtual void closeRows() {}

    // Binds a field to the position of its value in the rows read, or among the deferred values.
    static void bindField(TField *field, int valueIndex, bool deferred = false)
    {
        field->m_valueIndex = valueIndex;
        field->m_deferred = deferred;
    }
    // Drops every field, for datasets that build theirs afresh for each result.
    void clearFields();

private:
    friend class TField;
    void addField(TField *field) { m_fields.append(field); }
    void setState(TDataSetState state);
    // The text of a field in the current row; the view lasts until the dataset moves.
    std::optional<QStringView> valueOf(const TField &field) const;
    std::optional<QByteArrayView> utf8Of(const TField &field) const;

    QList<TField *> m_fields;
    TDataSetState m_state = TDataSetState::dsInactive;
    std::unique_ptr<db::RowSource> m_source; // while open
    mutable QByteArray m_utf8;               // the last value asked for as UTF-8, where the rows hold text
    bool m_hasRow = false;
    bool m_eof = true;
};
