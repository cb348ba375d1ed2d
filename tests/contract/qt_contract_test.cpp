// The contract cases against the Qt backend, on Qt's offscreen platform, with input delivered
// as Qt delivers it: keys to the focus widget, clicks to the widget under the point.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "forms/qt/qt_backend.h"
#include "platform/key_latch.h"
#include "tests/contract/contract.h"

namespace zephalin {
namespace {

constexpr int kPatienceMs = 5000;

Qt::Key qt_key(contract::Key key) {
    switch (key) {
        case contract::Key::Enter:
            return Qt::Key_Return;
        case contract::Key::Down:
            return Qt::Key_Down;
        case contract::Key::Tab:
            return Qt::Key_Tab;
    }
    return Qt::Key_unknown;
}

class QtDriver final : public contract::Driver {
  public:
    explicit QtDriver(qt::Backend& backend) : backend_(backend) {}

    void type(std::string_view text) override {
        QTest::keyClicks(focused(), QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    }

    void press(contract::Key key) override { QTest::keyClick(focused(), qt_key(key)); }

    void pick(const forms::ComboBox& model, int index) override {
        QComboBox& box = combo(model);
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 4, box.height() / 2));
        QAbstractItemView& view = *box.view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.isVisible(); }, kPatienceMs))
            << "the list did not open";
        // The pointer travels to the item, as a hand does: the list takes no release until it
        // has moved away from the press that opened it.
        const QRect item = view.visualRect(view.model()->index(index, 0));
        for (const QPoint on_the_way : {item.topLeft() + QPoint(2, 2), item.center()})
            QTest::mouseMove(view.viewport(), on_the_way);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, item.center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isVisible(); }, kPatienceMs))
            << "the list did not close on a click on an item";
    }

    void click(const forms::Control& control) override {
        QWidget& shown = *backend_.widget(control);
        QWidget& window = *shown.window();
        const QPoint middle = shown.mapTo(&window, shown.rect().center());
        QWidget* target = window.childAt(middle);
        if (!target) target = &window;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, middle));
    }

    void settle() override {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    std::vector<std::string> native_items(const forms::ComboBox& model) override {
        const QComboBox& box = combo(model);
        std::vector<std::string> items;
        items.reserve(static_cast<std::size_t>(box.count()));
        for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
        return items;
    }

    std::string native_text(const forms::ComboBox& model) override {
        return combo(model).currentText().toStdString();
    }

    bool native_ticked(const forms::Control& button) override {
        return static_cast<QAbstractButton*>(backend_.widget(button))->isChecked();
    }

  private:
    QComboBox& combo(const forms::ComboBox& model) const {
        return *static_cast<QComboBox*>(backend_.widget(model));
    }
    static QWidget* focused() { return QApplication::focusWidget(); }

    qt::Backend& backend_;
};

class QtContractTest : public ::testing::TestWithParam<contract::Case> {
  protected:
    contract::ContractForm form;
    platform::KeyLatch keys;
    qt::Backend backend{form, keys};
};

TEST_P(QtContractTest, TheUsersInputReachesTheModelAsItSays) {
    form.load();
    ASSERT_TRUE(backend.show_window(form.hWnd()));
    QWidget& window = *backend.widget(form.combo)->window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kPatienceMs));
    // The first control of the tab order has the focus when the window opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }));
    ASSERT_EQ(QApplication::focusWidget(), backend.widget(form.combo));
    QtDriver driver(backend);
    contract::run(GetParam(), form, driver);
}

INSTANTIATE_TEST_SUITE_P(Qt, QtContractTest, ::testing::ValuesIn(contract::cases()),
                         contract::case_name);

}  // namespace
}  // namespace zephalin

int main(int argc, char** argv) {
    // The contract is about Qt's widgets, not a display: the offscreen platform needs none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
