#pragma once
// What the two windows share: a fixed, centred window with the program's icon, key preview (the
// window sees every key of its controls first; Esc ends the program, Enter presses the focused
// or the default button), the control events Qt has no signal for (KeyPress with a character
// code, LostFocus), a file dropped on the window, and unloading. Closing the window with its
// close button ends the program.
//
// While an operation runs, the window holds its input: no click, key or drop reaches it, and Esc
// and the close button only ask the operation to stop, which it does at its next chunk. The
// program ends once the operation has cleaned up.

#include <QWidget>
#include <initializer_list>
#include <optional>
#include <string>

#include "MessageBoxes.h"
#include "Services.h"

class QKeyEvent;
class QMimeData;
class QPushButton;

namespace tovik {

// The boxes of a running operation, the engine's among them: shown until the user asks the
// operation to stop, then none, a question answered No, so that it ends by its shortest way.
class Stop_Request : public MessageBoxes {
 public:
  explicit Stop_Request(MessageBoxes& boxes) : boxes_(boxes) {}

  void Ask() { asked_ = true; }
  bool Asked() const { return asked_; }
  Answer MsgBox(const std::string& text, const std::string& title, Icon icon,
                Buttons buttons) override;

 private:
  MessageBoxes& boxes_;
  bool asked_ = false;
};

class Window : public QWidget {
  Q_OBJECT

 public:
  explicit Window(const Services& services);

  // Closes and destroys the window without ending the program.
  void Unload();

 protected:
  // After setupUi: fixes the designed size, centres the window and starts the key preview.
  void Prepare(QPushButton& defaultButton);

  // A key producing character `code` (Backspace is 8) is about to reach `control`; returning
  // false withholds it.
  virtual bool KeyPress(QWidget& control, int code);
  virtual void LostFocus(QWidget& control);

  // One file dropped on the window, by its full path: whether the window takes it (any, unless
  // overridden), and what it does with it, once the drop is over.
  virtual bool Takes_File(const std::string& path);
  virtual void File_Dropped(const std::string& path) = 0;

  // From Hold_Input to Release_Input an operation runs. Release_Input ends the program when the
  // user asked it to stop.
  void Hold_Input();
  void Release_Input();
  // Whether the user asked the running operation to stop, once the events waiting have run.
  bool Poll_Stop();
  // The boxes the running operation shows.
  MessageBoxes& Operation_Boxes() { return stop_; }

  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  Services services_;

 private:
  bool PreviewKey(QWidget& control, const QKeyEvent& key);
  bool Held(const QEvent& event);
  std::optional<std::string> Dropped_File(const QMimeData& mime);

  QPushButton* defaultButton_ = nullptr;
  bool unloading_ = false;
  bool held_ = false;
  // The Enter coming is one that an open list took.
  bool listEnter_ = false;
  Stop_Request stop_;
};

// Runs a Designer class's setupUi while the window is constructed, so that the members built
// after it (the progress bar, the engine) find the controls made.
template <class Design>
struct Designed : Design {
  explicit Designed(QWidget* window) { this->setupUi(window); }
};

// The character code a key produces, or 0 for keys that produce none (arrows, Delete, Tab).
// Control characters count: Backspace is 8, Ctrl+A to Ctrl+Z are 1 to 26.
int CharacterCode(const QKeyEvent& key);

// Gives `controls` a font of `points`, family and weight kept. Designer stores whole points
// only, so the designed 9.75 and 8.25 pt fonts are set here.
void SetPointSize(std::initializer_list<QWidget*> controls, qreal points);

// Widens `control`, from its designed corner, to show its whole text in the desktop's font, but
// not beyond `room` pixels, where the next control stands; when even that is too narrow, its
// font is made smaller until the text fits.
void FitWidth(QWidget& control, int room);

}  // namespace tovik
