// A step of a modal script for the print preview window.
#pragma once

#include "GuiTest.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>

// Waits until the print preview shows its pages, notes how many (and the
// window's caption) and closes it.
inline TModalScript::TStep ClosePreview(int* APages, QString* ATitle = nullptr)
{
    return [=](QWidget* AModal) {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(AModal);
        if (!dialog) return false;
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        if (!preview || preview->pageCount() == 0) return false;
        *APages = preview->pageCount();
        if (ATitle) *ATitle = dialog->windowTitle();
        dialog->reject();
        return true;
    };
}
