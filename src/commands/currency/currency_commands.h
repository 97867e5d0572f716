#pragma once
// The currency commands: the company's currencies, its dated exchange rates, the rate that
// applies between two currencies on a day and conversion at it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_header.h"
#include "common/error.h"
#include "services/currency/currency_service.h"

namespace velquorn {

void register_currency_commands(app::CommandTable& table);

namespace currency_commands {

namespace cs = currency_service;

Result<std::vector<cs::CurrencyListRow>> get_currencies(db::Database& db, std::optional<cs::CurrencyFilter> filter);
Status delete_currency(db::Database& db, std::int64_t id);

Result<std::vector<cs::ExchangeRateListRow>> get_exchange_rates(db::Database& db,
                                                                std::optional<cs::ExchangeRateFilter> filter);

}  // namespace currency_commands
}  // namespace velquorn
