/*
 * Keeps the access key in the Secret Service through libsecret's synchronous calls, each made
 * under the store's mutex, and offers an in-memory double with the same contract. Every libsecret
 * call builds the schema afresh from the identifier and passes the one entry attribute with its
 * fixed value. The returned GError and SecretValue are wrapped in owning pointers, so they are
 * freed on every return path. MemoryCredentialStore checks an injected failure before touching its
 * value, so a set failure leaves the stored secret unchanged.
 */
#include "shell/plugins/credentials/credential_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace vellomar::shell::plugins {

namespace {

// The item is found by the schema name (stored as the xdg:schema attribute) and one attribute.
constexpr const char* entry_attribute = "entry";
// Together with the schema name, this attribute pair is the whole lookup key. Read, replace and
// remove all pass the same pair, so a store with matching attributes updates the one item instead
// of adding another.
constexpr const char* entry_value = "access-key";
constexpr const char* item_label = "Vellomar access key";

// The schema is named by the application's identifier; `name` must outlive it.
SecretSchema schema_named(const std::string& name)
{
    // Zero-initialised, so the attribute after the first has a null name, which ends libsecret's
    // attribute list.
    SecretSchema s{};
    s.name = name.c_str();
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {entry_attribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// secret_value_unref wipes the bytes before it frees them.
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

std::string service_error(const ErrorPtr& error)
{
    // A null error, for instance a store that returned false without setting one, gives the
    // generic text.
    return "credential store: " + std::string(error ? error->message : "unknown error");
}

}  // namespace

SecretCredentialStore::SecretCredentialStore(std::string_view identifier) : m_identifier(identifier) {}

Result<std::optional<std::string>> SecretCredentialStore::read()
{
    std::lock_guard lock(m_mutex);
    const SecretSchema schema = schema_named(m_identifier);
    GError* raw_error = nullptr;
    // The variadic attribute list ends with a null pointer, cast so that it passes through the
    // ellipsis as a pointer.
    ValuePtr value(secret_password_lookup_binary_sync(&schema, nullptr, &raw_error, entry_attribute, entry_value,
                                                      static_cast<const char*>(nullptr)));
    ErrorPtr error(raw_error);
    if (error)
        return failure(service_error(error));
    // No error and no value means no item: an empty optional, which is distinct from a failure.
    if (!value)
        return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Built with the explicit length, so the key comes back byte for byte, NUL bytes included.
    return std::optional<std::string>(std::string(bytes, length));
}

Status SecretCredentialStore::replace(std::string_view secret)
{
    std::lock_guard lock(m_mutex);
    // The binary form keeps the key byte for byte (no stop at a NUL, no UTF-8 requirement).
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const SecretSchema schema = schema_named(m_identifier);
    GError* raw_error = nullptr;
    gboolean stored =
        secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, item_label, value.get(), nullptr,
                                          &raw_error, entry_attribute, entry_value, static_cast<const char*>(nullptr));
    ErrorPtr error(raw_error);
    // Either signal alone counts as a failure.
    if (!stored || error)
        return failure(service_error(error));
    return {};
}

Status SecretCredentialStore::remove()
{
    std::lock_guard lock(m_mutex);
    const SecretSchema schema = schema_named(m_identifier);
    GError* raw_error = nullptr;
    // False without an error only means there was nothing to remove.
    secret_password_clear_sync(&schema, nullptr, &raw_error, entry_attribute, entry_value,
                               static_cast<const char*>(nullptr));
    ErrorPtr error(raw_error);
    if (error)
        return failure(service_error(error));
    return {};
}

Result<std::optional<std::string>> MemoryCredentialStore::read()
{
    std::lock_guard lock(m_mutex);
    // The injected failure takes precedence, and the stored value stays as it was.
    if (m_failure)
        return failure(*m_failure);
    return m_secret;
}

Status MemoryCredentialStore::replace(std::string_view secret)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return failure(*m_failure);
    m_secret = std::string(secret);
    return {};
}

Status MemoryCredentialStore::remove()
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return failure(*m_failure);
    m_secret.reset();
    return {};
}

void MemoryCredentialStore::fail_with(std::optional<std::string> error)
{
    std::lock_guard lock(m_mutex);
    // Passing nothing clears the failure, so the operations reach the value again.
    m_failure = std::move(error);
}

}  // namespace vellomar::shell::plugins
