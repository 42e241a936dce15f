/*
 * Calls a fixed set of GIO and GObject functions through a table of function pointers, so that
 * those libraries are loaded on first use instead of at start. KESTROVA_GIO_FUNCTIONS names each
 * function once. Gio expands that list into one pointer member per name, typed from GIO's own
 * declaration, and gio() hands out the filled table. The forwarding macros at the end then rewrite
 * every call `g_name(args)` into `gio().g_name(args)`. GIO's headers are read before those macros
 * exist, so their declarations keep the real names and decltype can see them.
 */
#pragma once

// GIO and GObject, loaded when first called rather than linked: with their own dependencies (libmount,
// libblkid, libselinux, libffi, ...) they are about a megabyte of resident memory and seven libraries to
// map and relocate at every start, for what only opening files with an application, the Trash and a few
// desktop settings use. GLib itself stays linked (Qt links it too).
//
// Include this instead of <gio/gio.h>: every call of the functions listed below goes through the table,
// under the function's own name. GLib's headers come before Qt's: GLib's must not meet Qt's keyword macros.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

// An X-macro: each entry is passed to whatever macro X stands for, so this one list yields the
// table's members. Adding a function takes an entry here and a forwarding macro below. Without the
// entry, the macro names no member and fails to compile; without the macro, the call goes straight
// to GIO's symbol instead of through the table.
#define KESTROVA_GIO_FUNCTIONS(X)                                                                            \
    X(g_app_info_equal)                                                                                      \
    X(g_app_info_get_all)                                                                                    \
    X(g_app_info_get_all_for_type)                                                                           \
    X(g_app_info_get_default_for_type)                                                                       \
    X(g_app_info_get_default_for_uri_scheme)                                                                 \
    X(g_app_info_get_display_name)                                                                           \
    X(g_app_info_get_executable)                                                                             \
    X(g_app_info_get_icon)                                                                                   \
    X(g_app_info_get_id)                                                                                     \
    X(g_app_info_get_name)                                                                                   \
    X(g_app_info_get_type)                                                                                   \
    X(g_app_info_launch)                                                                                     \
    X(g_app_info_launch_default_for_uri)                                                                     \
    X(g_app_info_launch_uris)                                                                                \
    X(g_app_info_should_show)                                                                                \
    X(g_desktop_app_info_get_filename)                                                                       \
    X(g_desktop_app_info_get_string)                                                                         \
    X(g_desktop_app_info_get_type)                                                                           \
    X(g_desktop_app_info_new)                                                                                \
    X(g_desktop_app_info_new_from_filename)                                                                  \
    X(g_file_info_get_content_type)                                                                          \
    X(g_file_info_get_display_name)                                                                          \
    X(g_file_new_for_path)                                                                                   \
    X(g_file_query_info)                                                                                     \
    X(g_file_trash)                                                                                          \
    X(g_icon_to_string)                                                                                      \
    X(g_io_error_quark)                                                                                      \
    X(g_object_unref)                                                                                        \
    X(g_settings_get_boolean)                                                                                \
    X(g_settings_get_user_value)                                                                             \
    X(g_settings_new)                                                                                        \
    X(g_settings_new_full)                                                                                   \
    X(g_settings_schema_has_key)                                                                             \
    X(g_settings_schema_source_get_default)                                                                  \
    X(g_settings_schema_source_lookup)                                                                       \
    X(g_settings_schema_unref)                                                                               \
    X(g_signal_connect_data)                                                                                 \
    X(g_signal_handler_disconnect)                                                                           \
    X(g_type_check_instance_cast)                                                                            \
    X(g_type_check_instance_is_a)

namespace kestrova::platform {

// One pointer per listed function, null as constructed; gio() hands out the loaded instance, so
// calls reach the functions through gio() alone.
struct Gio {
// For g_file_trash this becomes `decltype(&::g_file_trash) g_file_trash = nullptr;`: a pointer of
// exactly the real function's type, so each call through the table is checked against GIO's
// prototype. The leading :: names the global function, not the member of the same name being
// declared.
#define KESTROVA_GIO_FUNCTION(name) decltype(&::name) name = nullptr;
    // Expands to one member per entry of the list; the helper macro is undefined right after so
    // that its name stays free.
    KESTROVA_GIO_FUNCTIONS(KESTROVA_GIO_FUNCTION)
#undef KESTROVA_GIO_FUNCTION
};

// Loaded on the first call from any thread. GIO ships with GLib, which every Qt program has loaded, so
// one that cannot be loaded is a broken installation: the process ends with the reason.
const Gio &gio();

} // namespace kestrova::platform

// Each forwarding macro is function-like, so only a name followed by '(' is replaced: a call goes
// through the table, while the bare name, taken as a function pointer, still names GIO's own
// symbol. A macro is not expanded again inside its own expansion, so gio().g_app_info_equal stays
// a member access. The outer parentheses keep the result one expression.
#define g_app_info_equal(...) (::kestrova::platform::gio().g_app_info_equal(__VA_ARGS__))
#define g_app_info_get_all(...) (::kestrova::platform::gio().g_app_info_get_all(__VA_ARGS__))
#define g_app_info_get_all_for_type(...)                                                                     \
    (::kestrova::platform::gio().g_app_info_get_all_for_type(__VA_ARGS__))
#define g_app_info_get_default_for_type(...)                                                                 \
    (::kestrova::platform::gio().g_app_info_get_default_for_type(__VA_ARGS__))
#define g_app_info_get_default_for_uri_scheme(...)                                                           \
    (::kestrova::platform::gio().g_app_info_get_default_for_uri_scheme(__VA_ARGS__))
#define g_app_info_get_display_name(...)                                                                     \
    (::kestrova::platform::gio().g_app_info_get_display_name(__VA_ARGS__))
#define g_app_info_get_executable(...) (::kestrova::platform::gio().g_app_info_get_executable(__VA_ARGS__))
#define g_app_info_get_icon(...) (::kestrova::platform::gio().g_app_info_get_icon(__VA_ARGS__))
#define g_app_info_get_id(...) (::kestrova::platform::gio().g_app_info_get_id(__VA_ARGS__))
#define g_app_info_get_name(...) (::kestrova::platform::gio().g_app_info_get_name(__VA_ARGS__))
// g_app_info_get_type is also what GIO's G_TYPE_APP_INFO and G_IS_APP_INFO expand to, so those
// checks go through the table too in code that includes this header.
#define g_app_info_get_type(...) (::kestrova::platform::gio().g_app_info_get_type(__VA_ARGS__))
#define g_app_info_launch(...) (::kestrova::platform::gio().g_app_info_launch(__VA_ARGS__))
#define g_app_info_launch_default_for_uri(...)                                                               \
    (::kestrova::platform::gio().g_app_info_launch_default_for_uri(__VA_ARGS__))
#define g_app_info_launch_uris(...) (::kestrova::platform::gio().g_app_info_launch_uris(__VA_ARGS__))
#define g_app_info_should_show(...) (::kestrova::platform::gio().g_app_info_should_show(__VA_ARGS__))
#define g_desktop_app_info_get_filename(...)                                                                 \
    (::kestrova::platform::gio().g_desktop_app_info_get_filename(__VA_ARGS__))
#define g_desktop_app_info_get_string(...)                                                                   \
    (::kestrova::platform::gio().g_desktop_app_info_get_string(__VA_ARGS__))
// Likewise G_TYPE_DESKTOP_APP_INFO, which the G_DESKTOP_APP_INFO cast and the
// G_IS_DESKTOP_APP_INFO check use.
#define g_desktop_app_info_get_type(...)                                                                     \
    (::kestrova::platform::gio().g_desktop_app_info_get_type(__VA_ARGS__))
#define g_desktop_app_info_new(...) (::kestrova::platform::gio().g_desktop_app_info_new(__VA_ARGS__))
#define g_desktop_app_info_new_from_filename(...)                                                            \
    (::kestrova::platform::gio().g_desktop_app_info_new_from_filename(__VA_ARGS__))
#define g_file_info_get_content_type(...)                                                                    \
    (::kestrova::platform::gio().g_file_info_get_content_type(__VA_ARGS__))
#define g_file_info_get_display_name(...)                                                                    \
    (::kestrova::platform::gio().g_file_info_get_display_name(__VA_ARGS__))
#define g_file_new_for_path(...) (::kestrova::platform::gio().g_file_new_for_path(__VA_ARGS__))
#define g_file_query_info(...) (::kestrova::platform::gio().g_file_query_info(__VA_ARGS__))
#define g_file_trash(...) (::kestrova::platform::gio().g_file_trash(__VA_ARGS__))
#define g_icon_to_string(...) (::kestrova::platform::gio().g_icon_to_string(__VA_ARGS__))
// G_IO_ERROR expands to g_io_error_quark(), so matching a GError against it goes through the
// table.
#define g_io_error_quark(...) (::kestrova::platform::gio().g_io_error_quark(__VA_ARGS__))
// GObject's function, listed with GIO's: a direct call would bypass the table that loads GObject
// on first use.
#define g_object_unref(...) (::kestrova::platform::gio().g_object_unref(__VA_ARGS__))
#define g_settings_get_boolean(...) (::kestrova::platform::gio().g_settings_get_boolean(__VA_ARGS__))
#define g_settings_get_user_value(...) (::kestrova::platform::gio().g_settings_get_user_value(__VA_ARGS__))
#define g_settings_new(...) (::kestrova::platform::gio().g_settings_new(__VA_ARGS__))
#define g_settings_new_full(...) (::kestrova::platform::gio().g_settings_new_full(__VA_ARGS__))
#define g_settings_schema_has_key(...) (::kestrova::platform::gio().g_settings_schema_has_key(__VA_ARGS__))
// A call with no arguments works too: g_settings_schema_source_get_default() leaves __VA_ARGS__
// empty and becomes gio().g_settings_schema_source_get_default().
#define g_settings_schema_source_get_default(...)                                                            \
    (::kestrova::platform::gio().g_settings_schema_source_get_default(__VA_ARGS__))
#define g_settings_schema_source_lookup(...)                                                                 \
    (::kestrova::platform::gio().g_settings_schema_source_lookup(__VA_ARGS__))
#define g_settings_schema_unref(...) (::kestrova::platform::gio().g_settings_schema_unref(__VA_ARGS__))
// GObject's g_signal_connect macro expands to g_signal_connect_data(..., NULL, 0), so signal
// connections written with it reach the table as well.
#define g_signal_connect_data(...) (::kestrova::platform::gio().g_signal_connect_data(__VA_ARGS__))
#define g_signal_handler_disconnect(...)                                                                     \
    (::kestrova::platform::gio().g_signal_handler_disconnect(__VA_ARGS__))
// These two back the G_TYPE_CHECK_INSTANCE_CAST and G_TYPE_CHECK_INSTANCE_TYPE macros that
// GObject's checked casts and is-a tests, such as G_DESKTOP_APP_INFO(object), expand to.
#define g_type_check_instance_cast(...) (::kestrova::platform::gio().g_type_check_instance_cast(__VA_ARGS__))
#define g_type_check_instance_is_a(...) (::kestrova::platform::gio().g_type_check_instance_is_a(__VA_ARGS__))
