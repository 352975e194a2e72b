#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "Platform/SettingsStore.h"

namespace KelmControl::Services {

// The API's access tokens as the settings keep them: a name, a role and the
// SHA-256 of the secret, never the secret itself.
struct ApiToken {
    enum class ERole { View, Operate };
    QString Name;
    ERole Role = ERole::View;
    QByteArray Hash;  // hex

    friend bool operator==(const ApiToken&, const ApiToken&) = default;
};

namespace ApiTokens {

inline const QString KEY = QStringLiteral("httpTokens");

QList<ApiToken> Read(const Platform::ISettingsStore& store);
void Write(Platform::ISettingsStore& store, const QList<ApiToken>& tokens);

// Letters, digits, '.', '_' and '-', 1 to 64 of them.
bool IsValidName(const QString& name);
std::optional<ApiToken::ERole> ParseRole(const QString& text);
QString RoleName(ApiToken::ERole role);

// A new secret: 32 random bytes from the system's source, base64url.
QByteArray NewSecret();
QByteArray HashOf(const QByteArray& secret);
// The token whose hash matches, compared in constant time.
std::optional<ApiToken> Match(const QList<ApiToken>& tokens, const QByteArray& secret);

}  // namespace ApiTokens
}  // namespace KelmControl::Services
