// SPDX-License-Identifier: MIT
// The main menu: the hub that opens every other screen; it never returns.
#pragma once

[[noreturn]] void run_main_menu();
