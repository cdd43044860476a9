#include "frmMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <array>
#include <limits>

#include "Files.h"
#include "Focus.h"
#include "Path_Rules.h"
#include "RunTimeError.h"
#include "ToQString.h"
#include "frmSplitter.h"
#include "modBrowse.h"

using namespace Qt::StringLiterals;

namespace tovik {
namespace {

constexpr const char* kNoSource = "click the right button to select a source file";
// The smallest source worth splitting, and the smallest custom piece. It is 713 KB, while the
// refusal speaks of the 720 KB diskette, the smallest size on the list: a 720 KB piece (737280
// bytes) passes, and so does a custom size a few KB below it.
constexpr std::int64_t kSmallestSource = 730110;
constexpr int kCustom = 3;  // the list index of "Custom"
// The largest number of KB whose bytes fit lngSize.
constexpr std::int64_t kMaxCustomKb = std::numeric_limits<std::int32_t>::max() / 1024;
// kMaxCustomKb has seven digits: a longer number is refused before it is read, so that no
// string of digits, however long, overflows the reading.
constexpr qsizetype kMaxCustomDigits = 7;
// The merge layout has no size controls, so the window is this much shorter than designed.
constexpr int kMergeShorterTwips = 550;
constexpr int kTwipsPerPixel = 15;  // the design's scale
constexpr std::array<const char*, kCustom> kDiskettes = {
    "3.5' Double density - 720", "5.4' Floppy diskette - 1180", "3.5' Floppy diskette - 1420"};

bool AllDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (const auto c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// A whole number read from a control's text, as the run time reads it: 13 when the text is no
// number, 6 when it does not fit from `min` to `max`.
std::int64_t ReadWhole(const QString& text, std::int64_t min, std::int64_t max) {
  const auto trimmed = text.trimmed();
  const bool negative = trimmed.startsWith(u'-');
  if (!AllDigits(negative ? trimmed.mid(1) : trimmed))
    throw RunTimeError(failure::kTypeMismatch, '"' + text.toStdString() + '"');
  bool fits = false;
  const auto value = trimmed.toLongLong(&fits);
  if (!fits || value < min || value > max)
    throw RunTimeError(failure::kOverflow, trimmed.toStdString());
  return value;
}

std::int32_t Bytes(std::int64_t kilobytes) {
  if (kilobytes > kMaxCustomKb) throw RunTimeError(failure::kOverflow, std::to_string(kilobytes));
  return static_cast<std::int32_t>(kilobytes * 1024);
}

// The least room left between an option box that grew to its text and the action button.
constexpr int kOptionGap = 4;

void MoveUp(QWidget& control, int pixels) { control.move(control.x(), control.y() - pixels); }

}  // namespace

frmMain::frmMain(const Services& services)
    : Window(services),
      Designed(this),
      bar_(
          *shpProgress, static_cast<int>(kFullWidth), [&ui = services.ui] { return ui.Now(); },
          [this] { return Poll_Stop(); }),
      operations_(services.files, Operation_Boxes(), bar_, services.rules) {
  SetPointSize({lblSource, lblTarget, lblMsg, lblPieces, cmdAction, cmdBack}, 9.75);
  SetPointSize({Label1}, 8.25);
  // The labels are sized to their text in the fonts this host has, from their designed corner.
  for (auto* label : {lblSource, lblTarget, lblMsg, lblInfo, lblPieces, Label1})
    label->adjustSize();
  // The batch box has the desktop's font; it may grow up to the action button beside it.
  FitWidth(*chkBatch, cmdAction->x() - kOptionGap - chkBatch->x());
  // The busy message stands on its own light grey above the white line through its middle.
  lblMsg->setAutoFillBackground(true);
  lblMsg->raise();
  // The size box's edit field shows what is typed into it; Qt would complete it from the list.
  cboSize->setCompleter(nullptr);
  // A screen reader reads the edit field and the list as controls of their own, with the box's
  // name.
  cboSize->lineEdit()->setAccessibleName(cboSize->accessibleName());
  cboSize->view()->setAccessibleName(cboSize->accessibleName());
  // An editable combo box's text is not part of its design: Designer keeps only the list.
  Set_Size_Text(u"select size"_s);
  // Designer cannot name a system colour: the option boxes are filled with the menu's and write
  // in the system's window-text colour, not in the window's black.
  const auto menu = QApplication::palette("QMenu");
  const auto system = QApplication::palette();
  for (auto* option : {chkBatch, chkDelOrigin}) {
    auto colours = option->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      colours.setColor(group, option->backgroundRole(), menu.color(group, QPalette::Window));
      colours.setColor(group, QPalette::WindowText, system.color(group, QPalette::WindowText));
    }
    option->setPalette(colours);
    option->setAutoFillBackground(true);
  }
  Prepare(*cmdAction);

  // Opening steps. The default target is the host's, not the design's "C:\".
  lngSize = 1;
  strTarget = services_.rules.defaultTarget;
  txtTarget->setText(ToQString(strTarget));
  txtTarget->setEnabled(false);
  cmdTarget->setEnabled(false);
  cboSize->setEnabled(false);
  chkDelOrigin->setEnabled(false);
  cmdAction->setEnabled(false);

  connect(cmdBack, &QPushButton::clicked, this, &frmMain::cmdBack_Click);
  connect(chkBatch, &QCheckBox::clicked, this, &frmMain::chkBatch_Click);
  connect(chkDelOrigin, &QCheckBox::clicked, this, &frmMain::chkDelOrigin_Click);
  connect(cmdBrowse, &QPushButton::clicked, this, &frmMain::cmdBrowse_Click);
  connect(cmdTarget, &QPushButton::clicked, this, &frmMain::cmdTarget_Click);
  connect(cboSize, &QComboBox::activated, this, &frmMain::cboSize_Click);
  connect(cboSize, &QComboBox::editTextChanged, this, &frmMain::cboSize_Change);
  connect(txtCustom, &QLineEdit::textChanged, this, &frmMain::txtCustom_Change);
  connect(cmdAction, &QPushButton::clicked, this, &frmMain::cmdAction_Click);
}

void frmMain::Merge_Layout() {
  chkBatch->hide();
  MoveUp(*chkDelOrigin, 50);
  cmdAction->setText(u"Merge"_s);
  MoveUp(*cmdAction, 40);
  MoveUp(*cmdBack, 40);
  cboSize->hide();
  Label1->hide();
  MoveUp(*Label2, 40);
  lblInfo->hide();
  lblInfo->setEnabled(false);
  lblPieces->hide();
  lblPieces->setEnabled(false);
  Line1->hide();
  Line2->hide();
  MoveUp(*shpProgress, 40);
  txtCustom->hide();
  txtTarget->setEnabled(false);
  // Rounded to the nearest pixel.
  setFixedSize(width(), height() - (kMergeShorterTwips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

void frmMain::Reset_All() {
  lblBrowse->setText(QString::fromUtf8(kNoSource));
  txtTarget->setText(ToQString(services_.rules.defaultTarget));
  strTarget = services_.rules.defaultTarget;
  txtTarget->setEnabled(false);
  cmdTarget->setEnabled(false);
  Set_Size_Text(u"select size"_s);
  cboSize->setEnabled(false);
  lblMsg->hide();
  Set_Pieces(u"0"_s);
  txtCustom->setText(u"1"_s);
  txtCustom->setEnabled(false);
  chkBatch->setChecked(false);
  chkBatch->setEnabled(false);
  chkDelOrigin->setChecked(false);
  chkDelOrigin->setEnabled(false);
  cmdAction->setEnabled(false);
}

void frmMain::Reset_Some() {
  cmdBrowse->setEnabled(true);
  cmdTarget->setEnabled(true);
  txtTarget->setEnabled(true);
  Set_Size_Text(u"Custom"_s);
  Set_Pieces(u"?"_s);
  chkBatch->setChecked(false);
  chkDelOrigin->setChecked(false);
  txtCustom->setText(u"1"_s);
  txtCustom->setEnabled(false);
  services_.ui.SelectAll();
  cmdAction->setEnabled(false);
  cmdBack->setEnabled(true);
}

bool frmMain::KeyPress(QWidget& control, int code) {
  return &control != txtCustom || txtCustom_KeyPress(code);
}

void frmMain::LostFocus(QWidget& control) {
  if (&control == txtTarget) txtTarget_LostFocus();
  if (&control == txtCustom) txtCustom_LostFocus();
}

bool frmMain::Splitting() const { return cmdAction->text() == u"Split"_s; }

std::string frmMain::Source() const { return lblBrowse->text().toStdString(); }

void frmMain::cmdBack_Click() {
  (new frmSplitter(services_))->show();
  Unload();
}

void frmMain::chkBatch_Click() {
  if (!chkBatch->isChecked()) return;
  services_.ui.MsgBox(
      "A batch generated file will be created, you can use it to 'MERGE' back those 'SPLITTED' "
      "file",
      "Batch Merging information", Icon::Information, Buttons::Ok);
}

void frmMain::chkDelOrigin_Click() {
  if (!chkDelOrigin->isChecked()) return;
  services_.ui.MsgBox("This will delete the origin source file, are you sure? (NOT recommanded)",
                      "Delete original source file?", Icon::Question, Buttons::Ok);
}

// ---- Source and target

void frmMain::cmdBrowse_Click() {
  Begin_Choice();
  cmdlgBrowse.FileName.clear();
  services_.ui.ShowOpen(cmdlgBrowse);
  Take_Source(cmdlgBrowse.FileName);
}

void frmMain::Choose_Source(const std::string& path) {
  Begin_Choice();
  Take_Source(path);
}

bool frmMain::Is_Piece(const std::string& path) const {
  return engine_.Check_Piece(path) == modSplit_Merge::Piece_Check::Found &&
         modSplit_Merge::Piece_Number(engine_.Name_Of(path), engine_.Source_Name(path),
                                      services_.rules) != 0;
}

bool frmMain::Takes_File(const std::string& path) { return Splitting() || Is_Piece(path); }

void frmMain::Begin_Choice() {
  if (Splitting()) {
    cmdlgBrowse.DialogTitle = "SPLIT a 'LARGE' file";
    Reset_All();  // every new choice of source starts the split over
    txtTarget->setEnabled(true);
    cboSize->setEnabled(true);
  } else {
    cmdlgBrowse.DialogTitle = "MERGE those 'SPLITTED' *.kVx file";
    cmdTarget->setEnabled(true);
  }
}

// "" is a cancelled choice.
void frmMain::Take_Source(const std::string& path) {
  lblBrowse->setText(ToQString(path));
  if (path.empty()) return Reset_All();
  try {
    if (!Check_Source()) return;
  } catch (const RunTimeError& failure) {
    // A source whose length cannot be read, or a piece whose name holds no source name, is
    // reported and forgotten rather than left half chosen.
    Show_Failure(failure);
    return Reset_All();
  }
  cmdTarget->setEnabled(true);
  chkDelOrigin->setEnabled(true);
  services_.focus.SetFocus(*cmdTarget);
}

// Split: the source must be large enough. Merge: the merged file is proposed in the pieces' own
// folder under the source's name.
bool frmMain::Check_Source() {
  if (Splitting()) {
    if (services_.files.LengthOf(Source()) >= kSmallestSource) return true;
    services_.ui.MsgBox("File is too small to 'SPLIT'!", "Source file too small to 'SPLIT'!",
                        Icon::Information, Buttons::Ok);
    Reset_All();
    return false;
  }
  txtTarget->setText(ToQString(engine_.Piece_Folder(Source()) + engine_.Source_Name(Source())));
  cmdAction->setEnabled(true);
  return true;
}

void frmMain::cmdTarget_Click() {
  const auto folder = modBrowse::Browse_Folder(services_.ui);
  // A cancelled picker keeps the target chosen before, which already ends in a separator.
  if (folder.empty()) return;
  txtTarget->setText(ToQString(services_.rules.WithSeparator(folder)));
  strTarget = txtTarget->text().toStdString();
  if (Splitting()) return services_.focus.SetFocus(*cboSize);
  txtTarget->setText(txtTarget->text() + ToQString(engine_.Source_Name(Source())));
  services_.focus.SetFocus(*cmdAction);
}

void frmMain::txtTarget_LostFocus() {
  const auto& rules = services_.rules;
  strTarget = txtTarget->text().toStdString();
  if (!rules.IsValidTarget(strTarget)) {
    services_.ui.MsgBox(rules.invalidTargetText, rules.invalidTargetTitle, Icon::Warning,
                        Buttons::Ok);
    strTarget = rules.defaultTarget;
  }
  strTarget = rules.WithSeparator(strTarget);
  txtTarget->setText(ToQString(strTarget));
}

// ---- Piece size

void frmMain::cboSize_Click(int index) {
  try {
    if (index == kCustom) {
      txtCustom->setText(u"1"_s);
      txtCustom->setEnabled(true);
      services_.focus.SetFocus(*txtCustom);
      services_.ui.SelectAll();
    } else {
      txtCustom->setEnabled(false);
      if (index >= 0 && index < kCustom)
        txtCustom->setText(QString::fromUtf8(kDiskettes[std::size_t(index)]));
      lngSize = Bytes(ReadWhole(cboSize->currentText(), 0, kMaxCustomKb));
    }
    if (engine_.File_Present(Source())) Show_Piece_Count();
    chkBatch->setChecked(false);
    chkBatch->setEnabled(true);
    chkDelOrigin->setChecked(false);
    chkDelOrigin->setEnabled(true);
    cmdAction->setEnabled(true);
  } catch (const RunTimeError& failure) {
    services_.ui.MsgBox("Error SPLIT size! " + failure.Description(), "Error SPLIT size",
                        Icon::Warning, Buttons::Ok);
    txtCustom->setText(u"1"_s);
    txtCustom->setEnabled(false);
    services_.focus.SetFocus(*cboSize);
    cmdAction->setEnabled(false);
  }
}

// Typing in the size box's own field never gives a size: only a list choice does.
void frmMain::cboSize_Change() {
  txtCustom->setEnabled(false);
  cmdAction->setEnabled(false);
}

// A digit is taken when the text it makes is a number of KB from 1 to what lngSize holds; a 0
// is refused with a message, anything else with a beep.
bool frmMain::txtCustom_KeyPress(int code) {
  cmdAction->setEnabled(true);
  if (code < '0' || code > '9') {
    Refuse_Key(true);
    return false;
  }
  auto text = txtCustom->text();
  const auto digit = QString(QChar(code));
  if (txtCustom->hasSelectedText())
    text.replace(txtCustom->selectionStart(), txtCustom->selectedText().size(), digit);
  else
    text.insert(txtCustom->cursorPosition(), digit);
  // Pasted text that is no number, and numbers too large for lngSize, refuse the digit.
  const auto significant = text.mid(text.indexOf(QRegularExpression(u"[1-9]|$"_s)));
  if (!AllDigits(text) || significant.size() > kMaxCustomDigits ||
      significant.toLongLong() > kMaxCustomKb) {
    Refuse_Key(true);
    return false;
  }
  if (significant.isEmpty()) {
    services_.ui.MsgBox("Error! Division by Zero!", "Error!", Icon::Warning, Buttons::Ok);
    Refuse_Key(false);
    return false;
  }
  lngSize = Bytes(significant.toLongLong());
  if (engine_.File_Present(Source())) Show_Piece_Count();
  return true;
}

void frmMain::Refuse_Key(bool beep) {
  txtCustom->setText(u"1"_s);
  services_.ui.SelectAll();
  if (beep) services_.ui.Beep();
  lngSize = 1;
  Set_Pieces(u"E"_s);
  cmdAction->setEnabled(false);
}

void frmMain::txtCustom_Change() {
  if (!txtCustom->text().isEmpty()) return;
  txtCustom->setText(u"1"_s);
  services_.ui.SelectAll();
}

void frmMain::txtCustom_LostFocus() {
  if (txtCustom->text() != u"0"_s) return;
  services_.ui.MsgBox("Error! Can NOT divide by zero!", "Division by 0!", Icon::Warning,
                      Buttons::Ok);
  Reset_Some();
}

void frmMain::Show_Piece_Count() {
  const auto count = modSplit_Merge::Piece_Count(services_.files.LengthOf(Source()), lngSize);
  Set_Pieces(QString::number(count));
}

void frmMain::Set_Pieces(const QString& text) {
  lblPieces->setText(text);
  lblPieces->adjustSize();  // the label is sized to its text
}

// The size box's text and, as the original list box kept them in step, the index of the entry
// with that text (-1 for none).
void frmMain::Set_Size_Text(const QString& text) {
  cboSize->setCurrentIndex(cboSize->findText(text, Qt::MatchExactly));
  cboSize->setEditText(text);
}

// ---- Running an operation

// The operation runs with the window's input held: Esc or the close button stop it, and the
// program ends then.
void frmMain::cmdAction_Click() {
  Hold_Input();
  try {
    for (QWidget* control : std::initializer_list<QWidget*>{
             cmdAction, cmdBack, cmdBrowse, cmdTarget, txtTarget, chkDelOrigin, chkBatch})
      control->setEnabled(false);
    // In merge mode lngSize is 1, so this refuses an empty piece.
    const auto length = services_.files.LengthOf(Source());
    if (length < lngSize)
      Refuse_Size("Error! SPLIT size is larger than source file", "Error SPLIT size!",
                  Icon::Warning);
    else if (Splitting())
      Run_Split();
    else
      Run_Merge();
  } catch (const RunTimeError& failure) {
    Report_Failure(failure);
  }
  Release_Input();
}

void frmMain::Refuse_Size(const std::string& text, const std::string& title, Icon icon) {
  services_.ui.MsgBox(text, title, icon, Buttons::Ok);
  Reset_Some();
  // Hidden in merge mode: the failure goes to the general report.
  services_.focus.SetFocus(*cboSize);
}

void frmMain::Run_Split() {
  const bool custom = cboSize->currentText() == u"Custom"_s || cboSize->currentIndex() == kCustom;
  if (custom && txtCustom->text().isEmpty())
    return Refuse_Size("Error! No custom 'SPLIT' size specify, please check", "No 'SPLIT' size",
                       Icon::Warning);
  if (custom && lngSize < kSmallestSource)
    return Refuse_Size(
        "You select to 'SPLIT' a large file into size that is less than 720 KBytes which is NOT "
        "recommanded, please check",
        "'SPLIT' size too small", Icon::Information);
  // Any count, however large, that is a number: the engine's 16-bit limit is never reached.
  const auto pieces = ReadWhole(lblPieces->text(), std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max());
  if (pieces > kMaxPieces) {
    services_.ui.MsgBox("Error! SPLIT file number too large! Please check",
                        "SPLIT number too large", Icon::Warning, Buttons::Ok);
    return End_Operation();
  }
  lblMsg->show();
  cboSize->setEnabled(false);
  services_.ui.DoEvents();
  Split_Request request;
  request.source = Source();
  request.target = strTarget;
  request.size = lngSize;
  request.batch = chkBatch->isChecked();
  request.deleteSource = chkDelOrigin->isChecked();
  // Abandoned: the engine has shown its own report.
  if (!operations_.Split(request).pieces) return End_Operation();
  Operation_Boxes().MsgBox("File Splitting completed successfully!",
                           "Splitting complete successfully!", Icon::Information, Buttons::Ok);
  bar_.SetWidth(1);
  lngSize = 1;
  Finish();
}

void frmMain::Run_Merge() {
  lblMsg->show();
  Merge_Request request;
  request.piece = Source();
  request.merged = txtTarget->text().toStdString();
  request.deletePieces = chkDelOrigin->isChecked();
  // The old merged file stays until the merge replaces it with the complete new one.
  request.replace = true;
  request.unsureTail = Unsure_Tail::Ask;
  request.offerRepair = true;
  // "" when no piece numbered 2 or higher is beside the chosen one: not a number.
  request.count =
      ReadWhole(ToQString(engine_.Find_Last_Piece(request.piece)),
                std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
  services_.ui.DoEvents();
  const auto outcome = operations_.Merge(request);
  // A folder under the merged file's name is nothing to replace.
  if (outcome.result == Merge_Outcome::Result::Onto_A_Folder)
    throw RunTimeError(failure::kPathFileAccess, outcome.merged);
  // Abandoned: the engine has shown its own report, or the user declined.
  if (outcome.result != Merge_Outcome::Result::Merged) return End_Operation();
  Operation_Boxes().MsgBox("File Merging completed successfully!", "Merging complete successfully!",
                           Icon::Information, Buttons::Ok);
  bar_.SetWidth(1);
  Finish();
}

// Every ending after the lock step but the general failure report: the window cleared (the busy
// message with it), and a new source or "< Back" is the way on.
void frmMain::End_Operation() {
  Reset_All();
  cmdBrowse->setEnabled(true);
  cmdBack->setEnabled(true);
}

void frmMain::Finish() {
  End_Operation();
  services_.focus.SetFocus(*cmdBack);
}

// None once the user asked the running operation to stop: its failure is the stop.
void frmMain::Show_Failure(const RunTimeError& failure) {
  Operation_Boxes().MsgBox("Error occur at: " + failure.Description(), "Error!", Icon::Warning,
                           Buttons::Ok);
}

// The trap of cmdAction: the failure is shown, the window cleared, and "< Back" is the way on.
void frmMain::Report_Failure(const RunTimeError& failure) {
  Show_Failure(failure);
  Reset_All();
  cmdAction->setEnabled(false);
  cmdBack->setEnabled(true);
  services_.focus.SetFocus(*cmdBack);
}

}  // namespace tovik
