#pragma once
// The currency commands: the company's currencies, its dated exchange rates, the rate that
// applies between two currencies on a day and conversion at it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "services/currency/currency_service.h"

namespace velquorn::app {
class CommandTable;
}
namespace velquorn::db {
class Database;
}

namespace velquorn {

void register_currency_commands(app::CommandTable& table);

namespace currency_commands {

namespace cs = currency_service;

Result<std::vector<cs::CurrencyListRow>> get_currencies(db::Database& db, std::optional<cs::CurrencyFilter> filter);
Result<cs::Currency> get_currency(db::Database& db, std::int64_t id);
Result<cs::Currency> get_currency_by_code(db::Database& db, std::string code);
Result<cs::Currency> create_currency(db::Database& db, cs::Currency currency);
Result<cs::Currency> update_currency(db::Database& db, cs::Currency currency);
Status delete_currency(db::Database& db, std::int64_t id);

Result<std::vector<cs::ExchangeRateListRow>> get_exchange_rates(db::Database& db,
                                                                std::optional<cs::ExchangeRateFilter> filter);
Result<cs::ExchangeRate> get_exchange_rate(db::Database& db, std::int64_t id);
Result<cs::ExchangeRate> get_exchange_rate_for_date(db::Database& db, std::string from_code,
                                                    std::string to_code, std::string date);
Result<cs::CurrencyConversion> convert_currency(db::Database& db, std::string from_code,
                                                std::string to_code, double amount,
                                                std::string date);
Result<cs::ExchangeRate> create_exchange_rate(db::Database& db, cs::ExchangeRate rate);
Result<cs::ExchangeRate> update_exchange_rate(db::Database& db, cs::ExchangeRate rate);
Status delete_exchange_rate(db::Database& db, std::int64_t id);

}  // namespace currency_commands
}  // namespace velquorn
