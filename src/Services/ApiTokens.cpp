#include "ApiTokens.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace KelmControl::Services::ApiTokens {

namespace {

bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

}  // namespace

QList<ApiToken> Read(const Platform::ISettingsStore& store) {
    QList<ApiToken> tokens;
    const auto stored = store.Get(KEY);
    if (!stored) return tokens;
    const QStringList entries = stored->typeId() == QMetaType::QStringList
                                    ? stored->toStringList()
                                    : stored->toString().split(u',', Qt::SkipEmptyParts);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(u':');
        if (parts.size() != 3 || !IsValidName(parts[0]) || !hex.match(parts[2]).hasMatch()) continue;
        const auto role = ParseRole(parts[1]);
        if (!role) continue;
        tokens.append(ApiToken{parts[0], *role, parts[2].toLatin1()});
    }
    return tokens;
}

void Write(Platform::ISettingsStore& store, const QList<ApiToken>& tokens) {
    QStringList entries;
    for (const ApiToken& token : tokens) {
        entries << token.Name + u':' + RoleName(token.Role) + u':' + QString::fromLatin1(token.Hash);
    }
    store.Set(KEY, entries);
}

bool IsValidName(const QString& name) {
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    return valid.match(name).hasMatch();
}

std::optional<ApiToken::ERole> ParseRole(const QString& text) {
    if (text == QLatin1String("view")) return ApiToken::ERole::View;
    if (text == QLatin1String("operate")) return ApiToken::ERole::Operate;
    return std::nullopt;
}

QString RoleName(ApiToken::ERole role) {
    return role == ApiToken::ERole::Operate ? QStringLiteral("operate") : QStringLiteral("view");
}

QByteArray NewSecret() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray HashOf(const QByteArray& secret) {
    return QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex();
}

std::optional<ApiToken> Match(const QList<ApiToken>& tokens, const QByteArray& secret) {
    const QByteArray hash = HashOf(secret);
    std::optional<ApiToken> found;
    for (const ApiToken& token : tokens) {
        if (SameBytes(token.Hash, hash) && !found) found = token;
    }
    return found;
}

}  // namespace KelmControl::Services::ApiTokens
