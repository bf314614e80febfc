#pragma once

#include "storage/Database.h"

namespace rivetta::service
{
// PostgreSQL through libpq, for a community that runs several service processes on one database.
class PostgresDatabase : public Database
{
public:
    explicit PostgresDatabase (std::string url);

    Dialect dialect() const override { return Dialect::postgresql; }
    std::string describe() const override;

    // The statement with its "?" parameters numbered as PostgreSQL writes them ($1, $2, ...); question
    // marks inside quoted text or names stay as they are.
    static std::string numberParameters (const std::string& sql, int& count);

protected:
    std::unique_ptr<Connection> connect() override;

private:
    const std::string url;
};
} // namespace rivetta::service
