#pragma once

// The main window: the term list, the definition pane and the close button, with the data
// components behind them and the skin manager. Everything it knows lives in its components.

#include <QWidget>

class TADOConnection;
class TADOQuery;
class TADOTable;
class TDataSource;
class TDBMemo;
class TField;
class TListBox;
class TsSkinManager;
class TsSpeedButton;
class TWideStringField;
class TMemoField;

namespace glossary {
class Reader;
}

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and its components and opens the glossary ("glos" in the working
    // directory unless another file is named); throws when that fails.
    explicit TForm1(QWidget *parent = nullptr);
    explicit TForm1(const QString &glossaryFile, QWidget *parent = nullptr);
    ~TForm1() override;

    TDataSource *DataSource1 = nullptr;
    TADOTable *ADOTable1 = nullptr;
    TADOConnection *ADOConnection1 = nullptr;
    TADOQuery *ADOQuery1 = nullptr;
    TsSkinManager *sSkinManager1 = nullptr;
    TDBMemo *DBMemo1 = nullptr;
    TsSpeedButton *sSpeedButton1 = nullptr;
    TListBox *ListBox1 = nullptr;
    TWideStringField *ADOTable1slovo = nullptr;
    TMemoField *ADOTable1opredelenie = nullptr;

    // Where the window opens, in screen (device) pixels.
    static const QPoint StoredPosition;

    // The area the controls sit on: 497 × 274, whatever frame surrounds it.
    QWidget *clientArea() const;

    void ListBox1Click(QObject *Sender);
    void ListBox1KeyPress(QObject *Sender, QString &Key);
    void FormShow(QObject *Sender);
    void sSpeedButton1Click(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<glossary::Reader> m_glossary;
    bool m_shown = false;
};

// The one main window, set while it is being built and cleared if building fails.
extern TForm1 *Form1;
