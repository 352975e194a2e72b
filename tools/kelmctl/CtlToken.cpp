#include "CtlToken.h"

#include <QJsonArray>
#include <QJsonObject>

#include "CtlOutput.h"
#include "Platform/DisplayText.h"
#include "CtlRun.h"
#include "Services/ApiTokens.h"

namespace KelmControl::Tools {

namespace ApiTokens = Services::ApiTokens;

std::optional<QString> ParseTokenCommand(QStringList words, const QString& role,
                                         CtlOptions& options) {
    const QString usage =
        QStringLiteral(" (usage: token add NAME --role view|operate | token list | token remove NAME)");
    if (words.isEmpty()) return QStringLiteral("token needs add, list or remove") + usage;
    options.TokenVerb = words.takeFirst();
    options.Command = CtlOptions::ECommand::Token;
    if (options.TokenVerb == QLatin1String("list")) {
        if (!words.isEmpty()) return QStringLiteral("token list takes nothing more") + usage;
        return std::nullopt;
    }
    if (options.TokenVerb != QLatin1String("add") && options.TokenVerb != QLatin1String("remove")) {
        return QStringLiteral("bad token command \"") + options.TokenVerb +
               QStringLiteral("\" (accepted: add|list|remove)");
    }
    if (words.size() != 1) return QStringLiteral("token ") + options.TokenVerb + " takes one NAME" + usage;
    options.TokenName = words.first();
    if (!ApiTokens::IsValidName(options.TokenName)) {
        return QStringLiteral("bad token name \"") + options.TokenName +
               QStringLiteral("\" (accepted: 1 to 64 letters, digits, '.', '_', '-')");
    }
    if (options.TokenVerb == QLatin1String("add")) {
        if (!ApiTokens::ParseRole(role)) {
            return QStringLiteral("bad --role \"") + role +
                   QStringLiteral("\" (accepted: view|operate)");
        }
        options.TokenRole = role;
    } else if (!role.isEmpty()) {
        return QStringLiteral("--role goes with token add only");
    }
    return std::nullopt;
}

int RunCtlToken(const CtlOptions& options, Platform::ISettingsStore& store) {
    QList<Services::ApiToken> tokens = ApiTokens::Read(store);
    const auto named = [&](const Services::ApiToken& token) {
        return token.Name == options.TokenName;
    };
    if (options.TokenVerb == QLatin1String("list")) {
        if (options.Json) {
            QJsonArray array;
            for (const auto& token : tokens) {
                array.append(QJsonObject{{QStringLiteral("name"), token.Name},
                                         {QStringLiteral("role"), ApiTokens::RoleName(token.Role)}});
            }
            CtlOutput::OutJson(array);
        } else {
            for (const auto& token : tokens) {
                CtlOutput::Out(token.Name + u' ' + ApiTokens::RoleName(token.Role) + u'\n');
            }
        }
        return EXIT_DONE;
    }
    if (options.TokenVerb == QLatin1String("remove")) {
        if (!std::any_of(tokens.begin(), tokens.end(), named)) {
            return CtlOutput::Fail(EXIT_NOT_FOUND, QStringLiteral("no token named \"") +
                                                       Platform::VisibleText(options.TokenName) +
                                                       u'"');
        }
        tokens.removeIf(named);
        ApiTokens::Write(store, tokens);
        return EXIT_DONE;
    }
    if (std::any_of(tokens.begin(), tokens.end(), named)) {
        return CtlOutput::Fail(EXIT_BAD_ARGUMENTS, QStringLiteral("a token named \"") +
                                                       Platform::VisibleText(options.TokenName) +
                                                       QStringLiteral("\" exists; remove it first"));
    }
    const QByteArray secret = ApiTokens::NewSecret();
    tokens.append({options.TokenName, *ApiTokens::ParseRole(options.TokenRole),
                   ApiTokens::HashOf(secret)});
    ApiTokens::Write(store, tokens);
    CtlOutput::Out(QString::fromLatin1(secret) + u'\n');
    return EXIT_DONE;
}

}  // namespace KelmControl::Tools
