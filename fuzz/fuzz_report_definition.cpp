// The definition loader from any bytes: a refusal is an EDefinitionError naming the file, and what
// loads is saved by the designer as text that loads again to the same definition.
#include "reports/ReportDefinition.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    Report::Definition d;
    try {
        d = Report::parse(xml, QStringLiteral("fuzz.xml"));
    } catch (const Report::EDefinitionError& e) {
        if (e.fault().file != QStringLiteral("fuzz.xml") || e.fault().message.isEmpty())
            std::abort();
        return 0;
    }
    const QByteArray saved = Report::serialize(d);
    try {
        if (Report::serialize(Report::parse(saved, QStringLiteral("fuzz.xml"))) != saved)
            std::abort(); // saved and loaded again, the definition changed
    } catch (const Report::EDefinitionError&) {
        std::abort(); // what loaded was saved as a file that does not load
    }
    return 0;
}
