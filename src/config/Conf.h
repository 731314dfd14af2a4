// The configurator: the document in which the catalogue is edited. On the
// left the list of objects; on the right, in tabs, the focused object's
// fields, child links (with the table views of the focused link and the
// column tree of the focused view), parent links, cards (with the designer),
// table views (with the column tree editor) and detail sets (with their
// composition), each following the row focused in the list it depends on.
#pragma once

#include "WinCardConf.h"
#include "WinDetCheckList.h"
#include "WinTblDep.h"
#include "WinTblDetBook.h"
#include "WinTblCard.h"
#include "WinTblFld.h"
#include "WinTblObj.h"
#include "WinTblTbl.h"
#include "WinTree.h"
#include "app/MDI.h"

#include <QPointer>
#include <memory>

class QMdiArea;
class QSplitter;
class QTabWidget;

class TConfig : public TMDI {
public:
    // Builds the window and opens the object list; raises (and nothing is
    // left open) when the catalogue lacks one of the system objects, links
    // or table views the lists show.
    explicit TConfig(QMdiArea* AOwner);
    ~TConfig() override;

    // Handlers of the lists' change reports.
    void ShowConfig(TWinTbl* Sender);
    void ReloadTblTree(TWinTbl* Sender);
    void ChildLinkChange(TWinTbl* Sender);
    void ReloadDetCheckList(TWinTbl* Sender);
    void ChildTblChange(TWinTbl* Sender);
    void CardChange(TWinTbl* Sender);
    void TblChange(TWinTbl* Sender);
    void DetBookChange(TWinTbl* Sender);

    // The lists (for the tests and the handlers).
    TWinTblObj* ObjGrid() const { return WinTblObj.get(); }
    TWinTblFld* FldGrid() const { return WinTblFld.get(); }
    TWinTblDepChildObj* ChildLinkGrid() const { return WinTblDepChildObj.get(); }
    TWinTblTbl* ChildTblGrid() const { return WinTblChildTbl.get(); }
    TWinTblDepParentObj* ParentLinkGrid() const { return WinTblParent.get(); }
    TWinTblCard* CardGrid() const { return WinTblCard.get(); }
    TWinTblTbl* TblGrid() const { return WinTblTbl.get(); }
    TWinTblDetBook* DetBookGrid() const { return WinTblDetBook.get(); }
    TWinTree* ChildColumnTree() const { return TblTreeChild.get(); }
    TWinCardConf* CardDesigner() const { return WinCardConf.get(); }
    TWinTree* ColumnTree() const { return TblTree.get(); }
    TWinDetCheckList* DetCheckList() const { return WinDetCheckList.get(); }
    QTabWidget* LeftPages() const { return PageLeft; }
    QTabWidget* RightPages() const { return PageRight; }

private:
    std::unique_ptr<TWinTblObj> WinTblObj;
    std::unique_ptr<TWinTblFld> WinTblFld;
    std::unique_ptr<TWinTblDepChildObj> WinTblDepChildObj;
    std::unique_ptr<TWinTblTbl> WinTblChildTbl;
    std::unique_ptr<TWinTree> TblTreeChild;
    std::unique_ptr<TWinTblDepParentObj> WinTblParent;
    std::unique_ptr<TWinTblCard> WinTblCard;
    std::unique_ptr<TWinCardConf> WinCardConf;
    std::unique_ptr<TWinTblTbl> WinTblTbl;
    std::unique_ptr<TWinTree> TblTree;
    std::unique_ptr<TWinTblDetBook> WinTblDetBook;
    std::unique_ptr<TWinDetCheckList> WinDetCheckList;

    QPointer<QTabWidget> PageLeft;
    QPointer<QTabWidget> PageRight;

    // A tab of the right page control holding a vertical splitter.
    QSplitter* AddSplitPage(const QString& ACaption);
    void FreeLists();
};

// Registers the configurator as the document of kind mtConfig.
void RegisterConfig();
