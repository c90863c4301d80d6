#include "TestSupport.h"

#include "Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

struct TRecordingPresenter::Recorder : TMessagePresenter
{
    std::vector<Message> fMessages;
    void Show(Kind aKind, const QString& aText) override { fMessages.emplace_back(aKind, aText); }
};

TRecordingPresenter::TRecordingPresenter()
{
    auto recorder = std::make_unique<Recorder>();
    fRecorder = recorder.get();
    fPrevious = TMessagePresenter::Install(std::move(recorder));
}

TRecordingPresenter::~TRecordingPresenter()
{
    TMessagePresenter::Install(std::move(fPrevious));
}

const std::vector<TRecordingPresenter::Message>& TRecordingPresenter::Messages() const
{
    return fRecorder->fMessages;
}

TCommandLineScope::TCommandLineScope(const QStringList& aParameters)
{
    Environment::SetCommandLine(aParameters);
}

TCommandLineScope::~TCommandLineScope()
{
    Environment::SetCommandLine({});
}

QString SchemaFile()
{
    return qEnvironmentVariable("SAFT_SOURCE_DIR") + QStringLiteral("/saft/schema/SAFTPT_1_04_01_xsd10.xsd");
}

QByteArray ReadFileBytes(const QString& aFileName)
{
    QFile f(aFileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
