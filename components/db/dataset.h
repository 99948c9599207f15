#pragma once

// Datasets, fields and the data source: the rows a store yields, seen one current row at a
// time, with fields bound by name and kind, and data-aware controls told of every change.

#include "db/store.h"
#include "errors.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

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
    bool IsNull() const;

    // Whether a column of this kind can be bound to this field.
    bool accepts(db::ColumnKind kind) const;
    static QString typeName(TFieldType type);

private:
    friend class TDataSet;
    TDataSet *m_dataSet;
    QString m_fieldName;
    TFieldType m_dataType;
    int m_valueIndex = -1; // position of this field's value in the dataset's rows
};

class TWideStringField : public TField
{
    Q_OBJECT
public:
    TWideStringField(TDataSet *dataSet, const QString &fieldName, int size = 255)
        : TField(dataSet, fieldName, TFieldType::WideString)
        , m_size(size)
    {}
    int Size() const { return m_size; }

private:
    int m_size;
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
    // The exact number of rows the dataset holds.
    std::int64_t RecordCount() const;
    // Where the current row lies in its store, for reading it again directly.
    db::RowKey Bookmark() const { return m_current.key; }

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
    // Opens the rows: the driver cursor and the columns to read, in field order.
    struct Rows
    {
        std::unique_ptr<db::RowCursor> cursor;
        QList<db::Row> rows; // used when there is no cursor: rows already read
        int current = 0;
    };
    virtual Rows openRows() = 0;
    virtual void closeRows() {}

    // Binds a field to the position of its value in the rows read.
    static void bindField(TField *field, int valueIndex) { field->m_valueIndex = valueIndex; }
    // Drops every field, for datasets that build theirs afresh for each result.
    void clearFields();

private:
    friend class TField;
    void addField(TField *field) { m_fields.append(field); }
    void moveToRow(bool fromCursor);
    void setState(TDataSetState state);

    QList<TField *> m_fields;
    TDataSetState m_state = TDataSetState::dsInactive;
    Rows m_rows;
    db::Row m_current;
    bool m_hasRow = false;
    bool m_eof = true;
};
