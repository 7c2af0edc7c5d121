// One batch of requests, as a scheduled run sends it, for the tests that kill it midway:
//   mail_batch_child INI LIST
// LIST has one recipient a line: code, name, address, PDF, attachment name, separated by tabs. Prints the
// batch's report; exits with its status.
#include "core/Errors.h"
#include "reports/MailBatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    try {
        QSettings ini(args[1], QSettings::IniFormat);
        const MailSettings settings = MailSettings::fromSettings(ini);
        QFile list(args[2]);
        if (!list.open(QIODevice::ReadOnly))
            return 2;
        std::vector<MailBatch::Recipient> recipients;
        for (const QByteArray& line : list.readAll().split('\n')) {
            const QStringList f = QString::fromUtf8(line).split(u'\t');
            if (f.size() == 5)
                recipients.push_back({f[0], f[1], f[2], f[3], f[4], 1});
        }
        MailBatch batch(settings,
                        {QStringLiteral("SUP003/Pedido de Coleta"), QStringLiteral("REGIAO=SUL"),
                         QStringLiteral("14/12/2026 a 20/12/2026")},
                        {QStringLiteral("14/12/2026 a 20/12/2026"), QStringLiteral("0001"), QStringLiteral("Maria")});
        const MailBatch::Summary summary = batch.run(recipients, {});
        std::fputs(summary.report().join(u'\n').toUtf8().constData(), stdout);
        return summary.status();
    } catch (const EUserError& e) {
        std::fputs(e.text().toUtf8().constData(), stderr);
        return 1;
    }
}
