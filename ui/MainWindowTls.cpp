// TfrmMain's way on after a refused certificate: beside the outcome, a button sends the same
// request once more without verifying the certificate (a development server with a certificate of
// its own). It holds for that one submission: nothing is remembered, and the next 提交 verifies.
#include "core/Outcome.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"

#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

void TfrmMain::CreateRetryControl() {
    btnRetryUnverified = new QToolButton(stat1);
    btnRetryUnverified->setObjectName("btnRetryUnverified");
    btnRetryUnverified->setText(QStringLiteral("不验证证书重试"));
    btnRetryUnverified->setToolTip(
        QStringLiteral("再发送一次，这一次不验证服务器证书；只用于这一次，下次提交照常验证"));
    btnRetryUnverified->setAutoRaise(true);
    // No taller than the panel's text, as 请求记录 beside it.
    btnRetryUnverified->setMaximumHeight(stat1Panel0->sizeHint().height());
    stat1->addPermanentWidget(btnRetryUnverified);
    btnRetryUnverified->hide();
    connect(btnRetryUnverified, &QToolButton::clicked, this,
            [this] { RunHandler([this] { btnRetryUnverifiedClick(); }, this); });
}

void TfrmMain::OfferRetry(const SubmissionResult& result) {
    btnRetryUnverified->setVisible(VerificationRefused(result.tlsFailure.check));
}

void TfrmMain::btnRetryUnverifiedClick() {
    StartSubmission(false);
}
