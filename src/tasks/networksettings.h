// How a task reaches its site, beside its definition file: the [network]
// section of the task's data/settings.ini (retries, pacing, robots.txt,
// identity, headers, cookies, proxy, certificates). The task file keeps its
// format; a task without the file or the section gets the defaults.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <optional>

namespace caiji {

struct NetworkSettings
{
    static constexpr int MaxRetries = 10;
    // The network layer opens at most six connections to one host.
    static constexpr int MaxConnectionsPerHost = 6;
    static constexpr int MaxDelayMs = 3600000;

    int retries = 2; // further tries of a transient failure
    int connectionsPerHost = MaxConnectionsPerHost;
    int minDelayMs = 0; // between two requests to one host
    bool robots = false;
    QString userAgent; // empty: the program's own
    QList<std::pair<QByteArray, QByteArray>> headers;
    // As written in the file; what they name is read into the fields after.
    QString cookiesFile; // relative to data/
    QString proxy;       // "http://user:secret@host:port" or "socks5://…"
    QString caFile;      // relative to data/

    // readAsWritten: the headers key as written when it could not be read.
    QStringList unreadHeaders;

    QList<QNetworkCookie> cookies;
    std::optional<QNetworkProxy> taskProxy;
    QList<QSslCertificate> caCertificates;

    // `dataDir` is the task's data folder. Nothing when a value is malformed
    // (an unknown scheme, a negative number, a missing file); `error` then
    // names the key and says what is wrong.
    static std::optional<NetworkSettings> read(const QString &dataDir, QString *error);
    // The values as written, unchecked, for mending them: a number that is
    // no number keeps its default, and `error` (when given) says so.
    static NetworkSettings readAsWritten(const QString &dataDir, QString *error = nullptr);
    // Checks the values and reads what they name (the cookies and CA files,
    // relative to `dataDir` unless absolute, and the proxy). The error names
    // the key; nothing when all is well.
    std::optional<QString> check(const QString &dataDir);
    // Every value that is wrong, as check() says the first.
    QStringList problems(const QString &dataDir);
    // Writes the [network] keys that differ from the defaults (the others are
    // removed), leaving other sections alone. False when the file cannot be
    // written.
    bool write(const QString &dataDir) const;
    static QString fileIn(const QString &dataDir);

    // "Name: value" items, as the headers key and the task dialog show them.
    QStringList headerLines() const;
    // Reads "Name: value" items; an item without a name joins the one before
    // it (a value holding a comma). False with `error` for a bad item.
    bool setHeaderLines(const QStringList &lines, QString *error);

    // A proxy address as the proxy key and the environment give it; the
    // error names `key`.
    static std::optional<QNetworkProxy> parseProxy(const QString &address, QString *error,
                                                   const QString &key = QStringLiteral("proxy"));
    // Why a proxy the environment names (http_proxy, https_proxy, all_proxy,
    // in either case) cannot be used, naming the variable; nothing when
    // each is usable or unset. A task without a proxy of its own goes
    // through them: one that is ignored would send its requests directly.
    static std::optional<QString> environmentProxyError(const QProcessEnvironment &environment);
};

} // namespace caiji
