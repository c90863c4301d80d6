#include "TApplication.h"
#include "uSAFTPSetup01.h"
#include "uSAFTPSetup_Connection.h"
#include "uTK_Base.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "/?") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(RegistryAdminUsage().toLocal8Bit().constData(), stdout);
            return 0;
        }
    TApplication app(argc, argv);
    tTK_Application framework;
    TfrmMain form;
    if (!form.Started())
        return 1;
    form.show();
    return app.exec();
}
