/*
 * Makes a fresh key and self-signed certificate by running openssl into a temporary directory,
 * then adds that certificate to the process-wide default SSL configuration so that clients created
 * afterwards accept it. The configuration that was the default before is saved first and put back
 * by the destructor. On any failure the constructor stops early, leaves the default untouched and
 * records why in error. server() gives the configuration a LoopbackHttpServer needs to present the
 * certificate.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>

// A self-signed certificate for 127.0.0.1, made with the openssl tool for this test run, that
// this process's TLS clients trust while the object lives. Qt cannot make certificates itself.
class LoopbackTls {
public:
    // dir_ is declared before saved_, so the temporary directory exists before openssl writes into
    // it. The destructor restores this saved default even when construction failed.
    LoopbackTls() : saved_(QSslConfiguration::defaultConfiguration()) {
        QProcess openssl;
        // The subjectAltName carries the IP address because clients match an IP host against it,
        // not against the common name.
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1", "-keyout", dir_.filePath("key.pem"), "-out",
                       dir_.filePath("cert.pem")});
        // A failure to start also lands here, because waitForFinished returns false for a process
        // that never ran.
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            error_ = "openssl could not make a test certificate (scripts/setup installs it): " +
                     openssl.errorString() + " " +
                     QString::fromUtf8(openssl.readAllStandardError());
            return;
        }
        const QList<QSslCertificate> certificates =
            QSslCertificate::fromPath(dir_.filePath("cert.pem"));
        QFile keyFile(dir_.filePath("key.pem"));
        if (certificates.size() != 1 || !keyFile.open(QIODevice::ReadOnly)) {
            error_ = "the test certificate cannot be read";
            return;
        }
        certificate_ = certificates.first();
        // Read as an elliptic-curve key to match the ec key that openssl was asked for.
        key_ = QSslKey(keyFile.readAll(), QSsl::Ec);
        if (key_.isNull()) {
            error_ = "the test key cannot be read";
            return;
        }
        QSslConfiguration trusting = saved_;
        // Starting from the saved configuration keeps its existing CA certificates and adds only
        // this one.
        trusting.addCaCertificate(certificate_);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~LoopbackTls() { QSslConfiguration::setDefaultConfiguration(saved_); }
    LoopbackTls(const LoopbackTls&) = delete;
    LoopbackTls& operator=(const LoopbackTls&) = delete;

    // Empty when the certificate is ready.
    const QString& error() const { return error_; }

    QSslConfiguration server() const {
        // Built from the current default, which holds the added CA while this object lives.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate_);
        configuration.setPrivateKey(key_);
        // The server asks for no client certificate.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        return configuration;
    }

private:
    QTemporaryDir dir_;
    QSslConfiguration saved_;
    QSslCertificate certificate_;
    QSslKey key_;
    QString error_;
};
