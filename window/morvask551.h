#pragma once

#include <QObject>
#include <memory>

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/image.h"
#include "platform/menus.h"
#include "platform/pane_copy.h"
#include "platform/stdctrls.h"
#include "window/form_controls.h"

// The main window: the picture panes, the fields that hold every number as
// text, the buttons and the file menu. It keeps no state of its own: each
// handler reads the controls, calls the segmentation code and writes the
// results back into the controls.
class TForm1 : public platform::TForm {
  Q_OBJECT
 public:
  platform::TMainMenu* MainMenu1;
  QMenu* file1;
  platform::TMenuItem* N1;
  platform::TMenuItem* N2;
  platform::TImage* Image1;  // source picture, as opened
  platform::TImage* Image2;  // work picture: binarized, what is saved
  platform::TOpenPictureDialog OpenPictureDialog1;
  platform::TSavePictureDialog SavePictureDialog1;
  platform::TEdit* Edit1;  // x2
  platform::TEdit* Edit2;  // y2
  platform::TEdit* Edit3;  // level 1
  platform::TLabel* Label1;
  platform::TLabel* Label2;
  platform::TLabel* Label3;
  platform::TButton* Button3;  // Tag: armed flag of the grid edits
  platform::TLabel* Label4;
  platform::TEdit* Edit4;
  platform::TEdit* Edit5;
  platform::TEdit* Edit6;
  platform::TEdit* Edit7;
  platform::TEdit* Edit8;
  platform::TEdit* Edit9;
  platform::TEdit* Edit10;
  platform::TEdit* Edit11;
  platform::TEdit* Edit12;
  platform::TEdit* Edit13;
  platform::TEdit* Edit14;
  platform::TLabel* Label6;
  platform::TEdit* Edit15;  // level 2
  platform::TLabel* Label8;
  platform::TLabel* Label9;
  platform::TEdit* Edit16;  // limit (hidden)
  platform::TImage* Image3;  // view picture
  platform::TButton* Button2;
  platform::TEdit* Edit17;
  platform::TEdit* Edit18;
  platform::TEdit* Edit19;
  platform::TEdit* Edit20;
  platform::TEdit* Edit21;
  platform::TEdit* Edit22;
  platform::TEdit* Edit23;
  platform::TEdit* Edit24;
  platform::TEdit* Edit25;
  platform::TEdit* Edit26;
  platform::TEdit* Edit27;
  platform::TEdit* Edit28;
  platform::TEdit* Edit29;
  platform::TEdit* Edit30;
  platform::TEdit* Edit31;
  platform::TEdit* Edit32;
  platform::TEdit* Edit33;
  platform::TEdit* Edit34;
  platform::TEdit* Edit35;
  platform::TEdit* Edit36;
  platform::TEdit* Edit37;
  platform::TEdit* Edit38;
  platform::TEdit* Edit39;
  platform::TEdit* Edit40;
  platform::TEdit* Edit41;
  platform::TEdit* Edit42;
  platform::TEdit* Edit43;
  platform::TEdit* Edit44;
  platform::TEdit* Edit45;
  platform::TEdit* Edit46;
  platform::TEdit* Edit47;
  platform::TEdit* Edit48;
  platform::TEdit* Edit49;
  platform::TEdit* Edit50;
  platform::TEdit* Edit51;
  platform::TEdit* Edit52;
  platform::TEdit* Edit53;
  platform::TEdit* Edit54;
  platform::TEdit* Edit55;
  platform::TEdit* Edit56;
  platform::TEdit* Edit57;
  platform::TEdit* Edit58;
  platform::TEdit* Edit59;
  platform::TEdit* Edit60;
  platform::TEdit* Edit61;
  platform::TEdit* Edit62;
  platform::TEdit* Edit63;
  platform::TEdit* Edit64;
  platform::TEdit* Edit65;
  platform::TEdit* Edit66;
  platform::TEdit* Edit67;
  platform::TEdit* Edit68;
  platform::TEdit* Edit69;
  platform::TEdit* Edit70;
  platform::TEdit* Edit71;
  platform::TEdit* Edit72;
  platform::TEdit* Edit73;
  platform::TEdit* Edit74;
  platform::TEdit* Edit75;
  platform::TEdit* Edit76;
  platform::TEdit* Edit77;
  platform::TEdit* Edit78;
  platform::TEdit* Edit79;
  platform::TEdit* Edit80;
  platform::TEdit* Edit81;
  platform::TEdit* Edit82;
  platform::TEdit* Edit83;
  platform::TEdit* Edit84;
  platform::TEdit* Edit85;
  platform::TEdit* Edit86;
  platform::TEdit* Edit87;
  platform::TEdit* Edit88;
  platform::TEdit* Edit89;
  platform::TEdit* Edit90;
  platform::TLabel* Label11;
  platform::TLabel* Label12;
  platform::TLabel* Label13;
  platform::TEdit* Edit91;  // x of the view picture
  platform::TEdit* Edit92;  // y of the view picture
  platform::TLabel* Label14;
  platform::TLabel* Label15;
  platform::TLabel* Label16;
  platform::TButton* Button5;  // Tag: object colour
  platform::TButton* Button6;
  platform::TMemo* Memo1;
  // Settings files, beside the pictures: the file menu's two further items.
  platform::TMenuItem* N3;  // save settings
  platform::TMenuItem* N4;  // open settings
  platform::TSaveSettingsDialog SaveSettingsDialog1;
  platform::TOpenSettingsDialog OpenSettingsDialog1;
  // The levels menu after "file": automatic levels for the grid.
  QMenu* N5;
  platform::TMenuItem* N6;  // automatic levels
  // Scans and black and white results: the file menu's last two items.
  platform::TMenuItem* N7;  // open a scan
  platform::TMenuItem* N8;  // save black and white
  platform::TOpenScanDialog OpenScanDialog1;
  platform::TSaveBilevelDialog SaveBilevelDialog1;

  TForm1();

  void N1Click(QObject* Sender);
  void N2Click(QObject* Sender);
  void Button3Click(QObject* Sender);
  void Edit3Change(QObject* Sender);
  void Button2Click(QObject* Sender);
  // The change handler of every level grid field, bound with its cell.
  void gridChange(int row, int column);
  void Button5Click(QObject* Sender);
  void Button6Click(QObject* Sender);
  void N3Click(QObject* Sender);
  void N4Click(QObject* Sender);
  void N6Click(QObject* Sender);
  void N7Click(QObject* Sender);
  void N8Click(QObject* Sender);
  // What "открыть скан" does once its dialog has given fileName.
  void OpenScan(const QString& fileName);

  // The level grid field of cell (row, column), both 1..9.
  platform::TEdit* gridField(int row, int column) const;
  // The controls the segmentation commands read and write.
  WindowControls commandControls();
  // The view pane as a copy of the work pane.
  foundation::ViewCopy viewCopy() { return foundation::ViewCopy(*viewPictures_); }

 private:
  std::unique_ptr<platform::PaneCopyPictures> viewPictures_;  // the work and view panes
};

// The sizes the start-up routine sets once the window is created.
void applyStartupSizes(TForm1& form);
