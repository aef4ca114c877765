/*
 * Fixture shared by the upload tests: each test gets a temporary home holding a small fake
 * screenshot, uploads it through Uploader and reads the outcome from the toasts ToastCenter is
 * showing. SetUp stretches toast lifetimes so nothing expires while it is being checked; TearDown
 * clicks every remaining toast away and puts the time scale and the transfer time-out back, so one
 * test's toasts and settings do not reach the next.
 */
#pragma once

// Uploads against real HTTP servers on loopback; what the user gets is read from the toasts and
// the clipboard.
#include "toasts/ClickThroughView.h"
#include "toasts/ToastCenter.h"
#include "sharing/Uploader.h"
#include "support/EventLoop.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

class Uploads : public testing::Test {
protected:
    void SetUp() override {
        ToastCenter::shared().setTimeScale(1000); // toasts stay until read
        png_ = home_.path() + "/Screenshot 2026-03-05 at 14.03.07.png";
        QFile file(png_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Fourteen bytes given explicitly, so the body the server receives can be compared with
        // this exact content.
        file.write(QByteArray("\x89PNG\r\n\x1a\npixels", 14));
    }
    void TearDown() override {
        // The loop relies on clicking a card removing its panel from panels(); it keeps clicking
        // the first one until none are left.
        while (!ToastCenter::shared().panels().empty()) {
            ToastCenter::shared().panels().front()->card()->onClick();
        }
        ToastCenter::shared().setTimeScale(1);
        Uploader::setTransferTimeoutMs(60000);
    }

    // WriteOnly truncates, so each call replaces the whole config file.
    void writeConfig(const QByteArray& json) {
        QFile file(UploadConfig::configPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    // The values are spliced into the JSON with arg and no escaping, so they must hold no quote or
    // backslash; tests that need JSON escapes in a token call writeConfig directly.
    void configure(const QString& url, const QString& token = {}, const QString& folder = {}) {
        writeConfig(
            QStringLiteral(R"({"share": {"uploadURL": "%1", "token": "%2", "folder": "%3"}})")
                .arg(url, token, folder)
                .toUtf8());
    }

    static QStringList messages() {
        QStringList list;
        for (ToastPanel* p : ToastCenter::shared().panels()) {
            list << p->message();
        }
        return list;
    }
    // Assumes at least one toast is showing.
    static ToastPanel* last() { return ToastCenter::shared().panels().back(); }

    // Uploads and waits for the final toast.
    void upload(UploadDestination destination = UploadDestination::share) {
        Uploader::upload(png_, destination);
        // Stops as soon as the newest toast is anything but the progress toast, or after 10
        // seconds; the result is not checked, so a time-out shows up as a failed expectation
        // further on.
        runEventLoopUntil(
            [] {
                const QStringList m = messages();
                return !m.isEmpty() && m.last() != QStringLiteral("Uploading\u2026");
            },
            10000);
    }

    TempHome home_;
    QString png_;
};
