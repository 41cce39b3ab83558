/*
 * Keeps one process-wide service table, replaced as a whole and handed out by reference without
 * locking.
 */
#include "common/shell_services.h"

namespace bmk {
namespace {
ShellServices services;
}

void set_shell_services(ShellServices value) { services = std::move(value); }
const ShellServices& shell_services() { return services; }
void reset_shell_services_for_tests() { services = ShellServices{}; }

}  // namespace bmk
