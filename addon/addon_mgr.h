#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QStringList>

class QAction;
class QMenu;
class QTableWidget;

// One module file of the AddOn folder as the Add-on manager lists it: the
// caption ("o " or "x " and the module name) and eleven sub-items.
struct TAddOnItem {
  enum { Version, Information, SpecText, FilePath, SendReaction, RecvReaction, Holder, Location, Manual, Status,
         ModuleName, SubItemCount };
  QString Caption;
  QStringList SubItems;
  bool Ready() const;  // listed completely and loadable
};

// The window "Addon": lists the module files of the AddOn folder with their
// information and lets the user choose one for a new module object.
class TAddOnMgr : public QDialog {
  Q_OBJECT
public:
  explicit TAddOnMgr(QWidget* mainWindow);

  QTableWidget* ListView1;
  QMenu* PopupMenu1;
  QAction* Details1;

  // Lists the modules, lets the user choose, and returns the chosen file
  // (empty when nothing usable was chosen).
  QString ChooseModule();

  void FillList();
  void ClearList();
  const QList<TAddOnItem>& Items() const { return FItems; }

  void ListView1DblClick();
  void Details1Click();
  // The lines the details window shows for an item.
  static QString DetailsText(const TAddOnItem& item);
  // Text and background of an item in the list.
  static std::pair<QColor, QColor> ItemColors(const TAddOnItem& item);

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  QList<TAddOnItem> FItems;
  int FChoice = -1;
};
