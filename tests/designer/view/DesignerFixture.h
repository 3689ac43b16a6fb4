// A designed form on the offscreen platform, driven with QTest mouse and key events.
#pragma once

#include <designer/QZVDsgModule.h>
#include <designer/QZVDsgObjects.h>
#include <designer/view/QZVDsgDesigner.h>
#include <platform/vcl/Controls.h>
#include <platform/vcl/Forms.h>

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& AText, std::ostream* AStream)
{
    *AStream << '"' << AText.toStdString() << '"';
}

namespace qzv::dsgtest {

void initApplication();

// A form of four controls, a panel holding a button, and a non-visual action list:
//   Button1 (16,16 75x25)  Button2 (16,56 75x25)  Edit1 (16,96 121x23)
//   Panel1 (200,16 160x120) holding Inner (16,16 75x25)   Actions (icon at 300,200)
extern const char* const SampleForm;

struct Surface {
    std::unique_ptr<TForm> Form;
    std::unique_ptr<TQZVModule> Module;
    std::unique_ptr<TQZVDesignObjects> Selection;
    std::unique_ptr<TQZVDesigner> Designer;
    QString LastError;

    explicit Surface(const QByteArray& AFormText = SampleForm);
    ~Surface();

    QWidget* widget() const;
    QByteArray save() const;
    void load(const QByteArray& AText);
    TComponent* find(const QString& AName) const;
    template <class T> T* get(const QString& AName) const { return qobject_cast<T*>(find(AName)); }
    QRect bounds(const QString& AName) const;
    QStringList selectedNames() const;
    QStringList listNames() const;  // the Selection list's items

    void press(QPoint APos, Qt::KeyboardModifiers AModifiers = {}, Qt::MouseButton AButton = Qt::LeftButton);
    void moveTo(QPoint APos);
    void release(QPoint APos, Qt::KeyboardModifiers AModifiers = {}, Qt::MouseButton AButton = Qt::LeftButton);
    void click(QPoint APos, Qt::KeyboardModifiers AModifiers = {});
    // Press, move in a few steps, release.
    void drag(QPoint AFrom, QPoint ATo, Qt::KeyboardModifiers AModifiers = {});
    void key(int AKey, Qt::KeyboardModifiers AModifiers = {});
};

} // namespace qzv::dsgtest
