// Shared pieces of the visual class library's tests.
#include "VclTesting.h"

#include <platform/rtl/Filer.h>

#include <QApplication>

using namespace Qt::StringLiterals;

// Fontconfig keeps its configuration until exit on purpose; its allocations are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads one suppression from each line of this text and matches the part after
    // "leak:" against the module, function and source names in a leak's allocation stack. Leaks
    // that do not pass through fontconfig are therefore still reported.
    return "leak:libfontconfig.so\n";
}

namespace qzv::test {

// Sender and key are stored before the key is changed, so after key 13 LastKey holds 13 while the
// caller gets 0 back.
void TSampleForm::EditKeyDown(QObject* Sender, quint16& Key, TShiftState)
{
    LastSender = Sender;
    LastKey = Key;
    if (Key == 13)
        Key = 0;  // swallowed
}

// Key is passed by reference and has three outcomes: 'x' comes back as 'y', '#' comes back as the
// null character, and other characters stay as they were. The sender is not recorded here.
void TSampleForm::EditKeyPress(QObject*, QChar& Key)
{
    if (Key == u'x')
        Key = u'y';
    else if (Key == u'#')
        Key = QChar();
}

// Overwrites whatever the caller put into CanClose. AllowClose starts as true, so a test has to
// clear it to make the form refuse.
void TSampleForm::FormCloseQuery(QObject*, bool& CanClose)
{
    CanClose = AllowClose;
}

// The work sits in the initialiser of a static, which the language runs once, on the first call.
// Later calls fall through, so a test may call this without asking whether another did.
void InitVclTests()
{
    static const bool done = [] {
        // Made here and never destroyed: Qt's GUI must not be torn down by exit handlers.
        static int argc = 1;
        // QApplication keeps referring to argc and argv for as long as it lives, so both are
        // static like the application itself.
        static char name[] = "qzv_vcl_test";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
        RegisterVclClasses();
        RegisterClasses<TSampleForm>();
        return true;
    }();
    (void)done;
}

namespace {

// A published method of the form: what the stream can name, unlike a bound member function.
TMethod published(TSampleForm& AForm, QStringView AName)
{
    // The method is looked up by its name at run time and bound to AForm. The compiler cannot
    // check the text, so it has to match the spelling of a Q_INVOKABLE method of TSampleForm.
    return AForm.ClassTypeInfo().MethodAddress(AName, &AForm);
}

// Owner and parent differ on purpose: the form owns the control even when a panel or group box
// holds it, as with OkButton inside ButtonPanel. ABounds is left, top, width and height within
// AParent.
template <class T> T* make(TSampleForm& AForm, TWinControl* AParent, const QString& AName,
                           QRect ABounds)
{
    auto* control = new T(&AForm);  // owned by the form
    control->SetName(AName);
    control->SetParent(AParent);
    control->SetBounds(ABounds.x(), ABounds.y(), ABounds.width(), ABounds.height());
    return control;
}

} // namespace

// Fills a form that has none of these controls yet. What is created here is owned by AForm, so the
// caller has nothing to free apart from the form.
void BuildSampleForm(TSampleForm& AForm)
{
    AForm.SetName(u"SampleForm"_s);
    AForm.SetCaption(u"Sample – every control"_s);
    AForm.SetBounds(100, 80, 480, 360);
    AForm.Font()->SetSize(9);
    AForm.SetShowHint(true);
    // Hooked up after SetBounds, so no handler is attached yet while the form gets its size above.
    AForm.SetOnResize(TNotifyEvent(published(AForm, u"FormResize")));
    AForm.SetOnCloseQuery(TCloseQueryEvent(published(AForm, u"FormCloseQuery")));

    auto* actions = new TActionList(&AForm);
    actions->SetName(u"ActionList1"_s);
    auto* action = new TAction(&AForm);
    action->SetName(u"OkAction"_s);
    // The list is set as a reference between two components that the form owns side by side.
    action->SetActionList(actions);
    action->SetCaption(u"&OK"_s);
    action->SetHint(u"Accept the form"_s);
    action->SetCategory(u"Dialog"_s);
    action->SetOnExecute(TNotifyEvent(published(AForm, u"ButtonClick")));

    auto* top = make<TPanel>(AForm, &AForm, u"TopPanel"_s, {0, 0, 480, 41});
    top->SetAlign(TControl::alTop);
    top->SetCaption(u"Top panel"_s);
    top->SetAlignment(TControl::taLeftJustify);
    top->SetBevelOuter(TControl::bvLowered);
    top->SetColor(clInfoBk);

    // The panel's top of 319 plus its height of 41 gives 360, the form's height, so the bounds
    // already agree with the bottom alignment.
    auto* bottom = make<TPanel>(AForm, &AForm, u"ButtonPanel"_s, {0, 319, 480, 41});
    bottom->SetAlign(TControl::alBottom);
    bottom->SetBevelOuter(TControl::bvNone);
    auto* ok = make<TButton>(AForm, bottom, u"OkButton"_s, {300, 8, 75, 25});
    // The action brings the caption "&OK" and the ButtonClick handler, so neither is set on this
    // button, unlike on CancelButton below.
    ok->SetAction(action);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    ok->SetAnchors(TControl::TAnchors(TControl::akTop | TControl::akRight));
    auto* cancel = make<TButton>(AForm, bottom, u"CancelButton"_s, {390, 8, 75, 25});
    cancel->SetCaption(u"Cancel"_s);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    // Anchored to the right, the button keeps its distance from that edge when the panel is
    // resized: 480 - (390 + 75) = 15.
    cancel->SetAnchors(TControl::TAnchors(TControl::akTop | TControl::akRight));
    cancel->SetOnClick(TNotifyEvent(published(AForm, u"ButtonClick")));

    auto* label = make<TLabel>(AForm, &AForm, u"NameLabel"_s, {8, 52, 0, 0});
    // The apostrophe is also the quote sign of the text format, and the guillemets and umlauts lie
    // outside ASCII, so this one string tests both quoting and encoding.
    label->SetCaption(u"It's a label: «Grüße»"_s);
    label->Font()->SetStyle(TFont::TFontStyles(TFont::fsBold | TFont::fsItalic));
    label->Font()->SetColor(clNavy);
    label->SetHint(u"A hint"_s);

    auto* edit = make<TEdit>(AForm, &AForm, u"NameEdit"_s, {8, 72, 200, 23});
    edit->SetText(u"Hello"_s);
    edit->SetMaxLength(40);
    edit->SetAnchors(TControl::TAnchors(TControl::akLeft | TControl::akTop | TControl::akRight));
    edit->SetOnChange(TNotifyEvent(published(AForm, u"EditChange")));
    edit->SetOnKeyDown(TKeyEvent(published(AForm, u"EditKeyDown")));
    edit->SetOnKeyPress(TKeyPressEvent(published(AForm, u"EditKeyPress")));

    auto* memo = make<TMemo>(AForm, &AForm, u"NotesMemo"_s, {8, 100, 200, 80});
    // Three lines: a plain one, one with quotes inside, and one of 70 characters that ends without
    // a line break.
    memo->Lines()->SetText(u"First line\r\nSecond 'quoted' line\r\n"_s + QString(70, u'x'));
    memo->SetScrollBars(TControl::TScrollStyle::ssVertical);
    memo->SetWordWrap(false);
    memo->SetReadOnly(true);
    // A colour given as a number, in contrast to clInfoBk and clNavy above, which have names.
    memo->SetColor(TColor(0x00E0FFFF));

    auto* check = make<TCheckBox>(AForm, &AForm, u"AgreeCheck"_s, {8, 186, 120, 17});
    check->SetCaption(u"I agree"_s);
    check->SetChecked(true);
    check->SetTabStop(false);
    auto* disabled = make<TCheckBox>(AForm, &AForm, u"DisabledCheck"_s, {130, 186, 80, 17});
    disabled->SetCaption(u"Disabled"_s);
    disabled->SetEnabled(false);
    disabled->SetAlignment(TControl::taLeftJustify);

    auto* group = make<TGroupBox>(AForm, &AForm, u"ChoiceGroup"_s, {216, 52, 120, 90});
    group->SetCaption(u"Choice"_s);
    auto* radio1 = make<TRadioButton>(AForm, group, u"RadioOne"_s, {8, 20, 100, 17});
    radio1->SetCaption(u"One"_s);
    auto* radio2 = make<TRadioButton>(AForm, group, u"RadioTwo"_s, {8, 44, 100, 17});
    radio2->SetCaption(u"Two"_s);
    radio2->SetChecked(true);
    // Asks for the first place in the tab order although RadioOne was created earlier, so tab
    // order and creation order differ within the group.
    radio2->SetTabOrder(0);

    auto* radios = make<TRadioGroup>(AForm, &AForm, u"SizeGroup"_s, {344, 52, 128, 90});
    radios->SetCaption(u"Size"_s);
    radios->Items()->SetText(u"Small\r\nMedium\r\nLarge\r\nHuge"_s);
    radios->SetColumns(2);
    // The items are filled in first because the index refers to them. It counts from zero, so 1
    // picks "Medium".
    radios->SetItemIndex(1);

    auto* list = make<TListBox>(AForm, &AForm, u"ColourList"_s, {216, 150, 120, 90});
    list->Items()->SetText(u"Red\r\nGreen\r\nBlue"_s);
    list->SetItemIndex(2);
    list->SetOnDblClick(TNotifyEvent(published(AForm, u"ButtonClick")));

    auto* combo = make<TComboBox>(AForm, &AForm, u"CityCombo"_s, {344, 150, 128, 23});
    combo->Items()->SetText(u"Berlin\r\nOslo\r\nRome"_s);
    combo->SetItemIndex(1);
    combo->SetStyle(TControl::TComboBoxStyle::csDropDownList);

    auto* client = make<TPanel>(AForm, &AForm, u"StatusPanel"_s, {216, 250, 256, 60});
    client->SetCaption(u"Status"_s);
    client->SetVisible(true);
    client->SetAlignment(TControl::taRightJustify);
    client->Font()->SetName(u"Monospace"_s);
}

// The text is written to memory as UTF-8 and has to be decoded as such, or the non-ASCII captions
// would be damaged.
QString ComponentToText(TComponent& AComponent)
{
    TMemoryStream stream;
    WriteComponentText(stream, &AComponent);
    return QString::fromUtf8(stream.Bytes());
}

QByteArray ComponentToBinary(TComponent& AComponent)
{
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteRootComponent(&AComponent);
    return stream.Bytes();
}

// Reads into the component passed in. The same reading call serves LoadFromBinary, and neither
// function tells it which format the stream holds.
void LoadFromText(TComponent& AComponent, const QString& AText)
{
    TMemoryStream stream(AText.toUtf8());
    ReadComponentFromStream(stream, &AComponent);
}

void LoadFromBinary(TComponent& AComponent, const QByteArray& ABytes)
{
    TMemoryStream stream(ABytes);
    ReadComponentFromStream(stream, &AComponent);
}

} // namespace qzv::test

#include "moc_VclTesting.cpp"
