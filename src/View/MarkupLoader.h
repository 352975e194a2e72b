#pragma once

#include <QPointer>
#include <QString>
#include <QUiLoader>
#include <QVariant>
#include <functional>
#include <vector>

class QIODevice;

namespace KelmControl::View {

// Loads the package's markup (":/View/<Name>.ui") and creates the
// application's own types it names through a replaceable type hook. After
// loading it hands the markup's dynamic properties on application types to a
// member hook, and checks that every named element has the class the markup
// asks for: failures throw std::runtime_error naming the element and class,
// instead of a plain QWidget standing in silently. UI thread only.
class MarkupLoader : public QUiLoader {
public:
    // Creates an application type by its full class name; nullptr if unknown.
    using TypeFactory =
        std::function<QWidget*(const QString& className, QWidget* parent, const QString& name)>;
    // Sets a member of an application type from its markup value; false if
    // the type has no such member or the value does not fit it.
    using MemberSetter = std::function<bool(QWidget* instance, const QString& className,
                                            const QString& member, const QVariant& value)>;

    explicit MarkupLoader(QObject* parent = nullptr);

    // An empty function restores the default.
    static void SetTypeFactory(TypeFactory factory);
    static void SetMemberSetter(MemberSetter setter);
    // The defaults, which know the types of this folder.
    static QWidget* DefaultCreateType(const QString& className, QWidget* parent,
                                      const QString& name);
    static bool DefaultSetMember(QWidget* instance, const QString& className, const QString& member,
                                 const QVariant& value);
    // Classes whose creation goes through the type hook.
    static bool IsApplicationType(const QString& className);

    // Loads ":/View/<name>.ui" under parent.
    static QWidget* LoadMarkup(const QString& name, QWidget* parent);
    // Loads markup from any device under parent.
    QWidget* LoadFrom(QIODevice* device, QWidget* parent, const QString& origin);

protected:
    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

private:
    struct Created {
        QString className;
        QString name;
        QPointer<QWidget> widget;
    };

    void CheckAndApplyMembers(const QString& origin);

    std::vector<Created> m_created;
};

}  // namespace KelmControl::View
