#pragma once
#include "FrameworkExport.h"
#include "reports/Burst.h"
#include "reports/MailBatch.h"
#include "reports/MailSettings.h"

#include <QString>
#include <optional>

class TfrmDadosGerRel;

// The window's delivery: one document per recipient of the chosen definition's delivery group, written
// to a folder or e-mailed to each, after the user saw and confirmed what will go.
namespace DeliveryActions {
// The host's [mail] settings (unset: sending says where to configure it); problem: why they cannot be
// used, told when sending.
FRAMEWORK_EXPORT void setMailSettings(const MailSettings& settings, const QString& iniFile,
                                      const QString& problem = {});

// Runs the chosen definition once and writes each recipient's PDF into the folder. Empty (after telling
// the user) when there were no rows.
FRAMEWORK_EXPORT std::optional<Report::BurstResult> burst(TfrmDadosGerRel& window, const QString& folder);

struct SendOptions
{
    bool dryRun = false;    // show what would go, send nothing
    bool sendAgain = false; // also what the log says was sent
    bool offerAgain = false; // ask the user, when some went before, whether they get it again
};
// Splits, shows what will go (confirm through the dialog service: recipients, addresses, pages, those
// without an address) and sends with progress and cancel. Empty when nothing was sent (no rows, a dry
// run, not confirmed).
FRAMEWORK_EXPORT std::optional<MailBatch::Summary> send(TfrmDadosGerRel& window, const SendOptions& options);

// What the confirmation lists: the counts, then one line per recipient, those that will not get their
// request (no address, an invalid one) first, then those it goes to, then those it went to before.
FRAMEWORK_EXPORT QStringList previewLines(const std::vector<MailBatch::Result>& planned);
// The same as one text, at most `limit` recipients by name (0: all).
FRAMEWORK_EXPORT QString previewText(const std::vector<MailBatch::Result>& planned, int limit);

// The window's command "Enviar aos fornecedores": send, then the outcome in a message.
FRAMEWORK_EXPORT void sendCommand(TfrmDadosGerRel& window);
} // namespace DeliveryActions
