#pragma once
#include "WindowFixture.h"

#include <QTest>
#include <vector>

// Records the list each pick receives and the rows its query holds, then answers as scripted.
class PickRecorder : public RecordingDialogs
{
public:
    QStringList incoming;
    std::vector<int> rowsSeen;
    bool pickList(TDataSource* source, const QString& keyField, const QString& caption,
                  QString& list) override;
};

// The window over regions and buyers of their own, with a six-level product picture.
class FilterWindow : public WindowFixture
{
protected:
    QStringList database() const override;
    QString picture() const override { return QStringLiteral("99.99.99.99.99.99"); } // level max 4
    QString branch() const override { return QStringLiteral("01"); }
    std::unique_ptr<RecordingDialogs> makeDialogs() const override
    {
        return std::make_unique<PickRecorder>();
    }

    PickRecorder& picks() { return static_cast<PickRecorder&>(*dialogs); }
};
