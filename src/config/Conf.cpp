/*
 * Builds the configurator document: an object list on the left and, in right-hand tabs, lists and
 * editors that follow the focused object. Control flows through callbacks. The object list's
 * OnChange calls ShowConfig, which reopens every dependent list with the focused object as parent,
 * and row changes in those lists then push ids into the trees, card designer and detail checklist.
 * The lookup helpers throw when a system object's link is missing, and the constructor then frees
 * every list before rethrowing. The destructor clears the schema-wait handler, closes the object
 * list and frees the rest.
 */
#include "Conf.h"

#include "WinSchemaWait.h"
#include "app/MDILst.h"
#include "app/func.h"
#include "core/SysUtils.h"

#include <QBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTabWidget>

namespace {

// The first child link of the object with table AParentTable whose child
// object has the table AChildTable.
TObjLink* ChildLinkTo(const QString& AParentTable, const QString& AChildTable)
{
    // Only a missing link raises here, with a message naming both tables.
    TObjLink* link = ObjList->GetObjByTable(AParentTable)->ChildList->GetByChiObjTable(AChildTable);
    if (!link)
        throw Exception(Format(QStringLiteral("Связь объекта \"%s\" с объектом \"%s\" не найдена"),
                               {AParentTable, AChildTable}));
    return link;
}

// The link of DEP through its field AFldName.
TObjLink* DepLinkOf(const QString& AFldName)
{
    TObj* dep = ObjList->GetObjByTable(QStringLiteral("DEP"));
    TFld* fld = dep->FldList->GetFldByFldName(AFldName);
    // A missing field and a field with no parent link both leave link null and raise the same
    // error.
    TObjLink* link = fld ? dep->ParentList->GetByFld(fld) : nullptr;
    if (!link) throw Exception(Format(QStringLiteral("Связь по полю \"%s\" объекта \"DEP\" не найдена"), {AFldName}));
    return link;
}

QString LinkCaption(TObjLink* ALink)
{
    // A link with a blank caption takes the DEP object's caption instead.
    return ALink->Capt.isEmpty() ? ObjList->GetObjByTable(QStringLiteral("DEP"))->Capt : ALink->Capt;
}

QString Capt2Of(const char* ATable)
{
    return ObjList->GetObjByTable(QString::fromLatin1(ATable))->Capt2;
}

template <class TGrid>
std::unique_ptr<TGrid> NewList(QWidget* AOwner, QWidget* AParent, TObj* AObj, TObjLink* ALink, const char* AName)
{
    // The grid is configured and given its SQL but not opened; the object list is opened by the
    // constructor and the others by the focus handlers.
    auto grid = std::make_unique<TGrid>(AOwner, AParent);
    grid->FocusFirstRow = false;
    grid->InitByName(AObj, ALink, QString::fromLatin1(AName));
    grid->CreateSQL();
    return grid;
}

}  // namespace

TConfig::TConfig(QMdiArea* AOwner) : TMDI(AOwner)
{
    MDIType = mtConfig;
    Form->setWindowTitle(QStringLiteral("Конфигуратор"));
    // Schema changes made here wait for the others with the administrator's consent.
    SetSchemaWaitHandler(WaitForOtherSessions);
    QWidget* client = ClientArea();
    try {
        auto* box = new QHBoxLayout(client);
        box->setContentsMargins(0, 0, 0, 0);
        auto* split = new QSplitter(Qt::Horizontal, client);
        split->setChildrenCollapsible(false);
        box->addWidget(split);

        // Left: the objects.
        PageLeft = new QTabWidget(split);
        auto* objPage = new QWidget(PageLeft);
        PageLeft->addTab(objPage, Capt2Of("OBJ"));
        // The object list has no link: it is the root every other list hangs on.
        WinTblObj = NewList<TWinTblObj>(client, objPage, ObjList->GetObjByTable(QStringLiteral("OBJ")), nullptr, "Obj");
        WinTblObj->SetAlign(alClient);
        // This callback drives the whole right side through ShowConfig.
        WinTblObj->OnChange = [this](TWinTbl* ASender) { ShowConfig(ASender); };

        // Right: what belongs to the focused object.
        PageRight = new QTabWidget(split);
        // The starting widths are 200 and 600; the stretch factor gives any extra width to the
        // right pane.
        split->setSizes({200, 600});
        split->setStretchFactor(1, 1);

        auto* fldPage = new QWidget(PageRight);
        PageRight->addTab(fldPage, Capt2Of("FLD"));
        WinTblFld = NewList<TWinTblFld>(client, fldPage, ObjList->GetObjByTable(QStringLiteral("FLD")),
                                        ChildLinkTo(QStringLiteral("OBJ"), QStringLiteral("FLD")), "Fld");
        WinTblFld->SetAlign(alClient);
        // After the field list changes, the column tree and card designer are rebuilt so neither
        // shows a stale field.
        WinTblFld->OnAfterChange = [this](TWinTbl* ASender) { ReloadTblTree(ASender); };

        TObjLink* parLink = DepLinkOf(QStringLiteral("FLD_ID_PAR"));
        // The tab caption is the link's caption, or DEP's when that is blank; its list shows the
        // object owning the link's child field.
        QSplitter* childPage = AddSplitPage(LinkCaption(parLink));
        WinTblDepChildObj = NewList<TWinTblDepChildObj>(client, childPage, parLink->ChildFld->Obj, parLink, "ChildLink");
        WinTblDepChildObj->OnChange = [this](TWinTbl* ASender) { ChildLinkChange(ASender); };
        WinTblDepChildObj->OnAfterChange = [this](TWinTbl* ASender) { ReloadDetCheckList(ASender); };
        WinTblChildTbl = NewList<TWinTblTbl>(client, childPage, ObjList->GetObjByTable(QStringLiteral("TBL")),
                                             ChildLinkTo(QStringLiteral("DEP"), QStringLiteral("TBL")), "Tbl");
        WinTblChildTbl->OnChange = [this](TWinTbl* ASender) { ChildTblChange(ASender); };
        TblTreeChild = std::make_unique<TWinTree>(client, childPage);
        // The three panes are stacked: links 150, the link's views 100, the view's column tree
        // 300.
        childPage->setSizes({150, 100, 300});

        TObjLink* chiLink = DepLinkOf(QStringLiteral("FLD_ID_CHI"));
        auto* parentPage = new QWidget(PageRight);
        PageRight->addTab(parentPage, LinkCaption(chiLink));
        WinTblParent = NewList<TWinTblDepParentObj>(client, parentPage, chiLink->ChildFld->Obj, chiLink, "ParentLink");
        WinTblParent->SetAlign(alClient);
        // The links in which the object is the child are changed from the parent's side.
        for (TBtnType kind : {btAdd, btEdit, btDel})
            if (TWinToolBtn* btn = WinTblParent->WinToolBar->GetByBtnType(kind)) btn->AlwaysDisable = true;

        QSplitter* cardPage = AddSplitPage(Capt2Of("CARD"));
        WinTblCard = NewList<TWinTblCard>(client, cardPage, ObjList->GetObjByTable(QStringLiteral("CARD")),
                                          ChildLinkTo(QStringLiteral("OBJ"), QStringLiteral("CARD")), "Card");
        WinTblCard->OnChange = [this](TWinTbl* ASender) { CardChange(ASender); };
        WinCardConf = std::make_unique<TWinCardConf>(client, cardPage);
        cardPage->setSizes({100, 500});

        QSplitter* tblPage = AddSplitPage(Capt2Of("TBL"));
        WinTblTbl = NewList<TWinTblTbl>(client, tblPage, ObjList->GetObjByTable(QStringLiteral("TBL")),
                                        ChildLinkTo(QStringLiteral("OBJ"), QStringLiteral("TBL")), "Tbl");
        WinTblTbl->OnChange = [this](TWinTbl* ASender) { TblChange(ASender); };
        TblTree = std::make_unique<TWinTree>(client, tblPage);
        tblPage->setSizes({100, 500});

        QSplitter* detPage = AddSplitPage(Capt2Of("DETBOOK"));
        WinTblDetBook = NewList<TWinTblDetBook>(client, detPage, ObjList->GetObjByTable(QStringLiteral("DETBOOK")),
                                                ChildLinkTo(QStringLiteral("OBJ"), QStringLiteral("DETBOOK")),
                                                "DetBook");
        WinTblDetBook->OnChange = [this](TWinTbl* ASender) { DetBookChange(ASender); };
        WinDetCheckList = std::make_unique<TWinDetCheckList>(client, detPage);
        detPage->setSizes({100, 500});

        // Its lists and editors want all the room there is: it fills the area.
        PlaceInArea(AOwner->viewport()->size());
        // Only the object list is opened here, after every handler is wired; the dependent lists
        // are opened by ShowConfig.
        WinTblObj->Open();
    } catch (...) {
        // FreeLists resets whichever pointers were already set, so a failure partway through
        // leaves nothing open before the exception propagates.
        FreeLists();
        throw;
    }
}

TConfig::~TConfig()
{
    // The handler is cleared first so no schema wait reaches a configurator being destroyed.
    SetSchemaWaitHandler(nullptr);
    // Closing the object list closes every list that depends on it.
    if (WinTblObj) WinTblObj->Close();
    FreeLists();
}

void TConfig::FreeLists()
{
    // Each tree, designer and checklist is reset before the list it follows, and the object list
    // is reset last.
    WinDetCheckList.reset();
    WinTblDetBook.reset();
    TblTreeChild.reset();
    WinTblChildTbl.reset();
    WinTblParent.reset();
    WinTblDepChildObj.reset();
    WinCardConf.reset();
    WinTblCard.reset();
    TblTree.reset();
    WinTblTbl.reset();
    WinTblFld.reset();
    WinTblObj.reset();
}

QSplitter* TConfig::AddSplitPage(const QString& ACaption)
{
    // The page has zero margins and holds one vertical splitter; callers add the panes to the
    // returned splitter.
    auto* page = new QWidget(PageRight);
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, page);
    split->setChildrenCollapsible(false);
    box->addWidget(split);
    PageRight->addTab(page, ACaption);
    return split;
}

void TConfig::ShowConfig(TWinTbl*)
{
    const Variant id = WinTblObj->FocusedRecId();
    TObj* obj = WinTblObj->CurrentObj;
    // A null focused id or no current object closes every dependent list and empties the tree and
    // the checklist.
    if (id.IsNull() || !obj) {
        WinTblFld->Close();
        WinTblDepChildObj->Close();
        WinTblParent->Close();
        WinTblCard->Close();
        WinTblTbl->Close();
        TblTree->Init(nullptr);
        WinTblDetBook->Close();
        WinDetCheckList->SetObj(nullptr);
        return;
    }
    // Each list gets its parent id and opens before Info.ParentObj is set.
    WinTblFld->SetParentId(id);
    WinTblFld->Open();
    WinTblFld->Info.ParentObj = obj;

    TFld* pk = obj->FldList->GetPKFld();
    // The child-link list is keyed by the object's primary-key field id, not its row id; an object
    // with no primary-key field gets a Null parent.
    WinTblDepChildObj->SetParentId(pk ? Variant(pk->Id) : Variant::Null());
    WinTblDepChildObj->Open();
    WinTblDepChildObj->Info.ParentObj = obj;

    // The parent-link list is keyed by obj->Id; the other lists use the focused row id.
    WinTblParent->SetParentId(obj->Id);
    WinTblParent->Open();

    WinTblCard->SetParentId(id);
    WinTblCard->Open();
    WinTblCard->Info.ParentObj = obj;

    WinTblTbl->SetParentId(id);
    WinTblTbl->Open();
    WinTblTbl->Info.ParentObj = obj;

    TblTree->Init(obj);

    WinTblDetBook->SetParentId(id);
    WinTblDetBook->Open();
    WinTblDetBook->Info.ParentObj = obj;

    WinDetCheckList->SetObj(obj);
}

void TConfig::ReloadTblTree(TWinTbl*)
{
    // The fields changed: the column tree is built anew for the same view,
    // and the card designer shows the card anew, so that neither keeps a
    // field that is gone (nor misses a new one).
    TblTree->Init(WinTblObj->CurrentObj);
    // Init resets the tree, so the current view id is read back and applied again.
    TblTree->SetTblId(TblTree->TblId());
    WinCardConf->SetCardId(WinCardConf->CardId());
}

void TConfig::ReloadDetCheckList(TWinTbl*)
{
    // The links changed: the composition lists them anew for the same set.
    WinDetCheckList->SetObj(WinTblObj->CurrentObj);
    // SetObj is followed by re-applying the same detail set id, as with the column tree.
    WinDetCheckList->SetDetBookId(WinDetCheckList->DetBookId());
}

void TConfig::ChildTblChange(TWinTbl*)
{
    TblTreeChild->SetTblId(WinTblChildTbl->FocusedRecId());
}

void TConfig::CardChange(TWinTbl*)
{
    WinCardConf->SetCardId(WinTblCard->FocusedRecId());
}

void TConfig::TblChange(TWinTbl*)
{
    TblTree->SetTblId(WinTblTbl->FocusedRecId());
}

void TConfig::DetBookChange(TWinTbl*)
{
    WinDetCheckList->SetDetBookId(WinTblDetBook->FocusedRecId());
}

void TConfig::ChildLinkChange(TWinTbl*)
{
    TObjLink* link = WinTblDepChildObj->CurrentObjLink;
    // With a link focused, the tree is built for the object holding its child field and the view
    // list is keyed by the link's id; without one both are emptied.
    if (link) {
        TblTreeChild->Init(link->ChildFld->Obj);
        WinTblChildTbl->SetParentId(link->Id);
        WinTblChildTbl->Open();
        WinTblChildTbl->Info.ObjLink = link;
    } else {
        TblTreeChild->Init(nullptr);
        WinTblChildTbl->Close();
        WinTblChildTbl->Info.ObjLink = nullptr;
    }
    // The column tree shows nothing until a view of the link is focused.
    TblTreeChild->SetTblId(Variant::Null());
}

void RegisterConfig()
{
    // The factory ignores its TObj argument, since the configurator always shows the whole
    // catalogue.
    RegisterMDIFactory(mtConfig, [](QMdiArea* AOwner, TObj*) -> std::unique_ptr<TMDI> {
        return std::make_unique<TConfig>(AOwner);
    });
}
