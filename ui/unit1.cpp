#include "unit1.h"

#include "ui_Unit1.h"

#include "db/ado.h"
#include "glossary.h"
#include "support/handlers.h"
#include "skin/tsskinmanager.h"
#include "skinsettings.h"
#include "widgets/accessibleform.h"
#include "widgets/formplacement.h"
#include "termlist/russiancollator.h"
#include "widgets/tmessageform.h"

#include <QApplication>

TForm1 *Form1 = nullptr;

const QPoint TForm1::StoredPosition{459, 337};

namespace {

// The close button's glyph, an XPM image compiled in as its C array: read by QImage directly,
// where loading it from a file or resource would first have the image reader scan every image
// format plugin installed.
#include "closeglyph.xpm"

QPixmap closeGlyph()
{
    return QPixmap(close_glyph);
}

// Keeps a bulk fill of the list together even when reading stops half-way. finish() ends it with
// the list's sort, which may fail like any call; where reading stopped by an error before that,
// the destructor ends it, sorted where the sort can be done: nothing leaves a destructor, and the
// error that stopped the reading is the one told.
class ListUpdate
{
public:
    explicit ListUpdate(TListBox &list)
        : m_list(list)
    {
        m_list.items().BeginUpdate();
    }
    ~ListUpdate()
    {
        if (m_finished)
            return;
        try {
            m_list.items().EndUpdate();
        } catch (...) { // the list stays in the order read
        }
    }
    ListUpdate(const ListUpdate &) = delete;
    ListUpdate &operator=(const ListUpdate &) = delete;

    void finish()
    {
        m_finished = true;
        m_list.items().EndUpdate();
    }

private:
    TListBox &m_list;
    bool m_finished = false;
};

} // namespace

TForm1::TForm1(QWidget *parent)
    : TForm1(glossary::DefaultFile, parent)
{}

TForm1::TForm1(const QString &glossaryFile, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::TForm1>())
{
    Form1 = this;
    registerAccessibleForms();
    // The data components, created in the same order with their settings, ready to read the file.
    // The glossary's rows are read from here on while the window is built; what goes wrong there
    // is raised where the glossary opens, below, once the skin is loaded.
    m_glossary = std::make_unique<glossary::Reader>(glossaryFile, this);
    DataSource1 = m_glossary->DataSource1;
    ADOTable1 = m_glossary->ADOTable1;
    ADOTable1slovo = m_glossary->ADOTable1slovo;
    ADOTable1opredelenie = m_glossary->ADOTable1opredelenie;
    ADOConnection1 = m_glossary->ADOConnection1;
    ADOQuery1 = m_glossary->ADOQuery1;
    m_glossary->readAhead();
    // The form's font falls back to a sans-serif face where its family is missing. The hint is
    // given to the application's font, which the stored one is resolved against, so that the
    // controls are made with the font they keep: set on the form after them, it would lay out the
    // definition pane a second time, in a face loaded for that. Where a family is present, as the
    // application's own is, the hint chooses nothing.
    if (QFont hinted = QApplication::font(); hinted.styleHint() != QFont::SansSerif) {
        hinted.setStyleHint(QFont::SansSerif);
        QApplication::setFont(hinted);
    }
    // The stored description: the window and its controls, in their creation order.
    ui->setupUi(this);
    sSpeedButton1 = ui->sSpeedButton1;
    DBMemo1 = ui->DBMemo1;
    ListBox1 = ui->ListBox1;
    sSpeedButton1->setGlyph(closeGlyph());
    // Terms are listed as a Russian dictionary lists them: not case-sensitive, ё with е.
    ListBox1->setCollation(std::make_unique<RussianCollator>());
    // The stored place is in the screen's own pixels, used as it stands unless the window would
    // not fit on the screen (uic keeps only the size of a top-level widget, so the place is set
    // here). A skin may put a frame around the client area.
    setFixedSize(ui->ClientArea->size());
    placeForm(this, StoredPosition);

    // Reading the skin manager's settings chooses and loads the skin, before the glossary opens,
    // so that even a failure to open it is reported in the skin.
    sSkinManager1 = new TsSkinManager(this);
    sSkinManager1->setObjectName(QStringLiteral("sSkinManager1"));
    configureSkinManager(*sSkinManager1);
    sSkinManager1->skinForm(this, ui->ClientArea);

    DBMemo1->setDataSource(DataSource1);
    DBMemo1->setDataField(glossary::DefinitionColumn);

    ListBox1->OnClick = [this](QObject *sender) { ListBox1Click(sender); };
    ListBox1->OnKeyPress = [this](QObject *sender, QString &key) { ListBox1KeyPress(sender, key); };
    sSpeedButton1->OnClick = [this](QObject *sender) { sSpeedButton1Click(sender); };

    // Everything is read: the loaded notifications, in creation order. The table opens here,
    // and with it the connection.
    m_glossary->open();
    sSkinManager1->Loaded();

    // The pane has the focus when the window first becomes active.
    DBMemo1->setFocus(Qt::OtherFocusReason);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

QWidget *TForm1::clientArea() const
{
    return ui->ClientArea;
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    handlers::invoke(&TForm1::FormShow, this, this);
}

void TForm1::FormShow(QObject *)
{
    ListUpdate update(*ListBox1);
    glossary::enumerateTerms(*ADOTable1, *ADOTable1slovo,
                             [this](QStringView term, db::RowKey row) { ListBox1->items().AddObject(term, row); });
    update.finish();
}

void TForm1::ListBox1Click(QObject *)
{
    const int i = ListBox1->ItemIndex();
    const QString t = ListBox1->items().Strings(i);
    glossary::lookupTerm(*ADOQuery1, t, ListBox1->items().occurrence(i), ListBox1->items().Objects(i));
}

void TForm1::ListBox1KeyPress(QObject *, QString &)
{
    // With nothing selected there is no term to show; the key goes on to the search.
    const int i = ListBox1->ItemIndex();
    if (i < 0)
        return;
    const QString t = ListBox1->items().Strings(i);
    TMessageForm::show(QCoreApplication::instance()->property("Title").toString(), t, TMsgDlgType::mtCustom);
}

void TForm1::sSpeedButton1Click(QObject *)
{
    Form1->close();
}
