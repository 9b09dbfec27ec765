// A PostgreSQL or MySQL/MariaDB server named by a URL,
// "postgresql://user[:password]@host[:port]/database" or "mysql://…", and one
// open connection to it through Qt SQL's QPSQL or QMYSQL driver.
// A password left out of the URL comes from the environment (PGPASSWORD,
// MYSQL_PWD) or, for PostgreSQL, ~/.pgpass, as the servers' own clients
// read them.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <optional>

namespace caiji {

struct ServerAddress
{
    enum class Kind { PostgreSql, MySql };

    Kind kind = Kind::PostgreSql;
    QString user;
    QString password; // from the URL only
    QString host;
    int port = 0; // 0: the server's usual one
    QString database;

    // Nothing, with `why` set, when the URL is not one of the two forms.
    static std::optional<ServerAddress> parse(const QString &url, QString *why);
    // The URL without its password, to show.
    QString display() const;
    QString driver() const;
    // An identifier quoted for this server ("name" or `name`).
    QString quoted(const QString &identifier) const;
};

class ServerConnection
{
public:
    explicit ServerConnection(const ServerAddress &address);
    ~ServerConnection();
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    // Opens (or opens again after a loss) the connection; false with
    // lastError() set to the server's or driver's reason.
    bool open();
    void close();
    bool isOpen() const;
    // After a failed statement: whether the connection itself is gone (the
    // server stopped, the network failed), so the work may be tried again
    // later, rather than refused.
    bool isLost();

    QSqlDatabase database() const;
    const ServerAddress &address() const { return m_address; }
    QString lastError() const { return m_lastError; }
    void setLastError(const QString &error) { m_lastError = error; }

    // How long opening waits for a server that does not answer.
    static constexpr int ConnectTimeoutSeconds = 5;

    // Why the connection could not be made, in the user's words first
    // ("无法连接到 127.0.0.1:5432 的 PostgreSQL 服务器：连接被拒绝"), the
    // driver's own after it in parentheses.
    static QString connectFailure(const ServerAddress &address, const QSqlError &error);

private:
    ServerAddress m_address;
    QString m_name;
    QString m_lastError;
};

} // namespace caiji
