/*
 * Routes the programs' modal messages through one replaceable presenter held in a function-local
 * static. Current gives the installed presenter, or a static message-box presenter while none is
 * installed, and Install swaps a new one in.
 */
#include "MessagePresenter.h"

#include <QApplication>
#include <QMessageBox>

namespace {
class TMessageBoxPresenter : public TMessagePresenter
{
public:
    void Show(Kind aKind, const QString& aText) override
    {
        QMessageBox box(aKind == Kind::Error ? QMessageBox::Critical : QMessageBox::Information,
                        QApplication::applicationName(), aText, QMessageBox::Ok);
        box.exec();
    }

    bool Confirm(const QString& aText) override
    {
        QMessageBox box(QMessageBox::Question, QApplication::applicationName(), aText,
                        QMessageBox::Yes | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Yes;
    }
};

std::unique_ptr<TMessagePresenter>& Installed()
{
    static std::unique_ptr<TMessagePresenter> presenter;
    return presenter;
}
}

TMessagePresenter& TMessagePresenter::Current()
{
    static TMessageBoxPresenter boxes;
    return Installed() ? *Installed() : static_cast<TMessagePresenter&>(boxes);
}

std::unique_ptr<TMessagePresenter> TMessagePresenter::Install(std::unique_ptr<TMessagePresenter> aPresenter)
{
    // The swap leaves the previous presenter in aPresenter for the caller, so Install(nullptr)
    // restores the message boxes and passes back the test presenter.
    std::swap(Installed(), aPresenter);
    return aPresenter;
}
