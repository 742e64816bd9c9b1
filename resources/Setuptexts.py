"""Texts of the setup programs' tables (BINRES 11000 to 11016) and licences."""

INSTALL_ENGLISH = {
    20002: "Yes",
    20003: "No",
    20004: "OK",
    20006: "Close",
    20007: "Select your language",
    20012: "%s does not support %s !",
    20020: "Quit",
    20021: "< Back",
    20022: "Next >",
    20024: "Installing . . .",
    20025: "Installation is completed !",
    20026: "Installation failed !",
    20030: "Options",
    20032: "Welcome to the %s Setup Wizard",
    20033: "I have read and accepted the Licensing Agreement.",
    20034: "Licensing Agreement of %s ",
    20036: "Destination Folder",
    20037: "Create a shortcut on a desktop.",
    20038: "Run the application automatically after startup",
    20039: "%s setup is not completed. Are you sure you want to quit?",
    20041: "%s version %s is already installed. Do you want to replace it with version %s ?",
    20048: "The system disk space is not enough. Try deleting unneccessary files to free some space in the disk.",
    20051: "Software Overview and Precautions",
}

INSTALL_GERMAN = {
    20002: "Ja",
    20003: "Nein",
    20004: "OK",
    20006: "Schließen",
    20007: "Wählen Sie Ihre Sprache",
    20012: "%s unterstützt %s nicht !",
    20020: "Beenden",
    20021: "< Zurück",
    20022: "Weiter >",
    20024: "Installation läuft . . .",
    20025: "Die Installation ist abgeschlossen !",
    20026: "Die Installation ist fehlgeschlagen !",
    20030: "Optionen",
    20032: "Willkommen beim Setup-Assistenten von %s",
    20033: "Ich habe die Lizenzvereinbarung gelesen und akzeptiere sie.",
    20034: "Lizenzvereinbarung von %s ",
    20036: "Zielordner",
    20037: "Eine Verknüpfung auf dem Desktop anlegen.",
    20038: "Die Anwendung nach dem Systemstart automatisch ausführen",
    20039: "Die Installation von %s ist nicht abgeschlossen. Möchten Sie wirklich beenden?",
    20041: "%s Version %s ist bereits installiert. Möchten Sie sie durch Version %s ersetzen ?",
    20048: "Auf dem Systemlaufwerk ist nicht genügend Speicherplatz frei. Löschen Sie nicht benötigte Dateien, um Platz zu schaffen.",
    20051: "Softwareübersicht und Hinweise",
}

UNINSTALL_ENGLISH = {
    20002: "Yes",
    20003: "No",
    20004: "OK",
    20006: "Close",
    20024: "Uninstalling . . .",
    20025: "Uninstall is completed !",
    20026: "Uninstall failed !",
    20027: "Some files could not be removed !",
    20028: "Some files will be removed on restart !",
    20031: "Do you want to uninstall %s ?",
}

UNINSTALL_GERMAN = {
    20002: "Ja",
    20003: "Nein",
    20004: "OK",
    20006: "Schließen",
    20024: "Deinstallation läuft . . .",
    20025: "Die Deinstallation ist abgeschlossen !",
    20026: "Die Deinstallation ist fehlgeschlagen !",
    20027: "Einige Dateien konnten nicht entfernt werden !",
    20028: "Einige Dateien werden beim Neustart entfernt !",
    20031: "Möchten Sie %s deinstallieren ?",
}

LICENSE_ENGLISH = """Backup Brelt - Licensing Agreement

Please read this agreement carefully before installing the software.

1. Grant. You may install and use this software on computers that you own or control, for making and restoring backups of your own data.

2. Your data. The software copies your files to the drives, phones and cloud accounts that you choose. Keep at least one further copy of data that you cannot afford to lose, and check your backups from time to time.

3. No warranty. The software is provided "as is", without warranty of any kind. The maker is not liable for any loss of data, profit or time arising from its use, as far as the law allows.

4. Third-party services. Cloud services are used under their own terms; signing in stores an access token on this computer, encrypted for your user account.

By ticking the box on the previous page you accept this agreement."""

LICENSE_GERMAN = """Backup Brelt - Lizenzvereinbarung

Bitte lesen Sie diese Vereinbarung sorgfältig, bevor Sie die Software installieren.

1. Nutzungsrecht. Sie dürfen diese Software auf Computern installieren und nutzen, die Ihnen gehören oder die Sie verwalten, um Sicherungen Ihrer eigenen Daten anzulegen und wiederherzustellen.

2. Ihre Daten. Die Software kopiert Ihre Dateien auf die Laufwerke, Telefone und Cloud-Konten, die Sie wählen. Bewahren Sie von Daten, deren Verlust Sie sich nicht leisten können, mindestens eine weitere Kopie auf, und prüfen Sie Ihre Sicherungen regelmäßig.

3. Keine Gewährleistung. Die Software wird ohne Gewährleistung jeglicher Art bereitgestellt. Soweit gesetzlich zulässig, haftet der Hersteller nicht für Verluste an Daten, Gewinn oder Zeit durch ihre Nutzung.

4. Dienste Dritter. Cloud-Dienste werden zu deren eigenen Bedingungen genutzt; bei der Anmeldung wird ein Zugriffsschlüssel auf diesem Computer gespeichert, verschlüsselt für Ihr Benutzerkonto.

Mit dem Häkchen auf der vorigen Seite akzeptieren Sie diese Vereinbarung."""

# (LCID, text table id, licence id, own-language key) — Arabic has tables but
# no line in the language list.
SETUP_TABLES = [
    (1025, 11001, 11101), (1028, 11002, 11102), (1031, 11006, 11106), (1033, 11000, 11100),
    (1036, 11008, 11108), (1040, 11009, 11109), (1041, 11004, 11104), (1042, 11005, 11105),
    (1043, 11016, 11112), (1046, 11010, 11110), (1049, 11015, 11111), (1053, 11011, 11113),
    (2052, 11003, 11103), (3082, 11007, 11107),
]

# Further languages, in the id order of INSTALL_ENGLISH and UNINSTALL_ENGLISH.
_INSTALL_IDS = sorted(INSTALL_ENGLISH)
_UNINSTALL_IDS = sorted(UNINSTALL_ENGLISH)

_INSTALL_ROWS = {
    1036: ["Oui", "Non", "OK", "Fermer", "Choisissez votre langue", "%s ne prend pas en charge %s !",
           "Quitter", "< Précédent", "Suivant >", "Installation en cours . . .",
           "L'installation est terminée !", "L'installation a échoué !", "Options",
           "Bienvenue dans l'assistant d'installation de %s",
           "J'ai lu et j'accepte le contrat de licence.", "Contrat de licence de %s ",
           "Dossier de destination", "Créer un raccourci sur le bureau.",
           "Lancer l'application automatiquement au démarrage",
           "L'installation de %s n'est pas terminée. Voulez-vous vraiment quitter ?",
           "%s version %s est déjà installé. Voulez-vous le remplacer par la version %s ?",
           "L'espace sur le disque système est insuffisant. Supprimez des fichiers inutiles pour libérer de l'espace.",
           "Présentation du logiciel et précautions"],
    3082: ["Sí", "No", "Aceptar", "Cerrar", "Seleccione su idioma", "¡%s no es compatible con %s !",
           "Salir", "< Atrás", "Siguiente >", "Instalando . . .", "¡La instalación ha finalizado !",
           "¡La instalación ha fallado !", "Opciones", "Bienvenido al asistente de instalación de %s",
           "He leído y acepto el contrato de licencia.", "Contrato de licencia de %s ",
           "Carpeta de destino", "Crear un acceso directo en el escritorio.",
           "Ejecutar la aplicación automáticamente al iniciar",
           "La instalación de %s no ha terminado. ¿Seguro que desea salir?",
           "%s versión %s ya está instalado. ¿Desea reemplazarlo por la versión %s ?",
           "No hay espacio suficiente en el disco del sistema. Elimine archivos innecesarios para liberar espacio.",
           "Descripción del software y precauciones"],
    1040: ["Sì", "No", "OK", "Chiudi", "Seleziona la lingua", "%s non supporta %s !",
           "Esci", "< Indietro", "Avanti >", "Installazione in corso . . .",
           "Installazione completata !", "Installazione non riuscita !", "Opzioni",
           "Benvenuto nell'installazione guidata di %s",
           "Ho letto e accetto il contratto di licenza.", "Contratto di licenza di %s ",
           "Cartella di destinazione", "Crea un collegamento sul desktop.",
           "Avvia l'applicazione automaticamente all'avvio",
           "L'installazione di %s non è completata. Uscire comunque?",
           "%s versione %s è già installato. Sostituirlo con la versione %s ?",
           "Lo spazio sul disco di sistema non è sufficiente. Elimina i file non necessari per liberare spazio.",
           "Panoramica del software e avvertenze"],
    1043: ["Ja", "Nee", "OK", "Sluiten", "Kies uw taal", "%s ondersteunt %s niet !",
           "Afsluiten", "< Vorige", "Volgende >", "Bezig met installeren . . .",
           "De installatie is voltooid !", "De installatie is mislukt !", "Opties",
           "Welkom bij de installatiewizard van %s",
           "Ik heb de licentieovereenkomst gelezen en ga ermee akkoord.", "Licentieovereenkomst van %s ",
           "Doelmap", "Een snelkoppeling op het bureaublad maken.",
           "De toepassing automatisch starten na het opstarten",
           "De installatie van %s is niet voltooid. Weet u zeker dat u wilt afsluiten?",
           "%s versie %s is al geïnstalleerd. Wilt u deze vervangen door versie %s ?",
           "Er is onvoldoende ruimte op de systeemschijf. Verwijder overbodige bestanden om ruimte vrij te maken.",
           "Softwareoverzicht en aandachtspunten"],
    1046: ["Sim", "Não", "OK", "Fechar", "Selecione o idioma", "%s não é compatível com %s !",
           "Sair", "< Voltar", "Avançar >", "Instalando . . .", "A instalação foi concluída !",
           "A instalação falhou !", "Opções", "Bem-vindo ao assistente de instalação do %s",
           "Li e aceito o contrato de licença.", "Contrato de licença do %s ",
           "Pasta de destino", "Criar um atalho na área de trabalho.",
           "Executar o aplicativo automaticamente ao iniciar",
           "A instalação do %s não foi concluída. Tem certeza de que deseja sair?",
           "%s versão %s já está instalado. Deseja substituí-lo pela versão %s ?",
           "Não há espaço suficiente no disco do sistema. Exclua arquivos desnecessários para liberar espaço.",
           "Visão geral do software e precauções"],
    1053: ["Ja", "Nej", "OK", "Stäng", "Välj språk", "%s stöder inte %s !",
           "Avsluta", "< Tillbaka", "Nästa >", "Installerar . . .", "Installationen är klar !",
           "Installationen misslyckades !", "Alternativ", "Välkommen till installationsguiden för %s",
           "Jag har läst och godkänner licensavtalet.", "Licensavtal för %s ",
           "Målmapp", "Skapa en genväg på skrivbordet.",
           "Starta programmet automatiskt vid systemstart",
           "Installationen av %s är inte klar. Vill du verkligen avsluta?",
           "%s version %s är redan installerat. Vill du ersätta det med version %s ?",
           "Det finns inte tillräckligt med utrymme på systemdisken. Ta bort onödiga filer för att frigöra utrymme.",
           "Programöversikt och försiktighetsåtgärder"],
    1049: ["Да", "Нет", "ОК", "Закрыть", "Выберите язык", "%s не поддерживает %s !",
           "Выход", "< Назад", "Далее >", "Установка . . .", "Установка завершена !",
           "Установка не удалась !", "Параметры", "Вас приветствует мастер установки %s",
           "Я прочитал(а) и принимаю лицензионное соглашение.", "Лицензионное соглашение %s ",
           "Папка установки", "Создать ярлык на рабочем столе.",
           "Запускать приложение автоматически при старте системы",
           "Установка %s не завершена. Вы действительно хотите выйти?",
           "%s версии %s уже установлен. Заменить его версией %s ?",
           "На системном диске недостаточно места. Удалите ненужные файлы, чтобы освободить место.",
           "Обзор программы и меры предосторожности"],
    1041: ["はい", "いいえ", "OK", "閉じる", "言語を選択してください", "%s は %s をサポートしていません !",
           "終了", "< 戻る", "次へ >", "インストールしています . . .", "インストールが完了しました !",
           "インストールに失敗しました !", "オプション", "%s セットアップ ウィザードへようこそ",
           "使用許諾契約を読み、同意します。", "%s の使用許諾契約 ",
           "インストール先フォルダー", "デスクトップにショートカットを作成する。",
           "起動時にアプリケーションを自動的に実行する",
           "%s のセットアップが完了していません。終了してもよろしいですか?",
           "%s バージョン %s は既にインストールされています。バージョン %s に置き換えますか ?",
           "システム ディスクの空き容量が不足しています。不要なファイルを削除して空き容量を確保してください。",
           "ソフトウェアの概要と注意事項"],
    2052: ["是", "否", "确定", "关闭", "选择您的语言", "%s 不支持 %s !",
           "退出", "< 上一步", "下一步 >", "正在安装 . . .", "安装已完成 !",
           "安装失败 !", "选项", "欢迎使用 %s 安装向导",
           "我已阅读并接受许可协议。", "%s 许可协议 ",
           "目标文件夹", "在桌面上创建快捷方式。",
           "开机后自动运行应用程序",
           "%s 安装尚未完成。确定要退出吗?",
           "已安装 %s 版本 %s。要将其替换为版本 %s 吗 ?",
           "系统磁盘空间不足。请删除不需要的文件以释放磁盘空间。",
           "软件概述和注意事项"],
    1028: ["是", "否", "確定", "關閉", "選擇您的語言", "%s 不支援 %s !",
           "結束", "< 上一步", "下一步 >", "正在安裝 . . .", "安裝已完成 !",
           "安裝失敗 !", "選項", "歡迎使用 %s 安裝精靈",
           "我已閱讀並接受授權合約。", "%s 授權合約 ",
           "目的地資料夾", "在桌面上建立捷徑。",
           "開機後自動執行應用程式",
           "%s 安裝尚未完成。確定要結束嗎?",
           "已安裝 %s 版本 %s。要將其取代為版本 %s 嗎 ?",
           "系統磁碟空間不足。請刪除不需要的檔案以釋放磁碟空間。",
           "軟體概觀與注意事項"],
    1042: ["예", "아니요", "확인", "닫기", "언어를 선택하십시오", "%s은(는) %s을(를) 지원하지 않습니다 !",
           "종료", "< 뒤로", "다음 >", "설치하는 중 . . .", "설치가 완료되었습니다 !",
           "설치하지 못했습니다 !", "옵션", "%s 설치 마법사를 시작합니다",
           "사용권 계약을 읽었으며 이에 동의합니다.", "%s 사용권 계약 ",
           "대상 폴더", "바탕 화면에 바로 가기를 만듭니다.",
           "시작 후 응용 프로그램을 자동으로 실행",
           "%s 설치가 완료되지 않았습니다. 종료하시겠습니까?",
           "%s 버전 %s이(가) 이미 설치되어 있습니다. 버전 %s(으)로 바꾸시겠습니까 ?",
           "시스템 디스크 공간이 부족합니다. 불필요한 파일을 삭제하여 공간을 확보하십시오.",
           "소프트웨어 개요 및 주의 사항"],
    1025: ["نعم", "لا", "موافق", "إغلاق", "اختر لغتك", "%s لا يدعم %s !",
           "خروج", "< السابق", "التالي >", "جارٍ التثبيت . . .", "اكتمل التثبيت !",
           "فشل التثبيت !", "خيارات", "مرحبًا بك في معالج إعداد %s",
           "لقد قرأت اتفاقية الترخيص وأوافق عليها.", "اتفاقية ترخيص %s ",
           "مجلد الوجهة", "إنشاء اختصار على سطح المكتب.",
           "تشغيل التطبيق تلقائيًا بعد بدء التشغيل",
           "لم يكتمل إعداد %s. هل تريد الخروج بالتأكيد؟",
           "%s الإصدار %s مثبت بالفعل. هل تريد استبداله بالإصدار %s ؟",
           "لا توجد مساحة كافية على قرص النظام. احذف الملفات غير الضرورية لتحرير مساحة.",
           "نظرة عامة على البرنامج واحتياطات"],
}

_UNINSTALL_ROWS = {
    1036: ["Oui", "Non", "OK", "Fermer", "Désinstallation en cours . . .",
           "La désinstallation est terminée !", "La désinstallation a échoué !", "Certains fichiers n'ont pas pu être supprimés !", "Certains fichiers seront supprimés au redémarrage !",
           "Voulez-vous désinstaller %s ?"],
    3082: ["Sí", "No", "Aceptar", "Cerrar", "Desinstalando . . .", "¡La desinstalación ha finalizado !",
           "¡La desinstalación ha fallado !", "¡No se pudieron eliminar algunos archivos !", "¡Algunos archivos se eliminarán al reiniciar !", "¿Desea desinstalar %s ?"],
    1040: ["Sì", "No", "OK", "Chiudi", "Disinstallazione in corso . . .",
           "Disinstallazione completata !", "Disinstallazione non riuscita !", "Alcuni file non sono stati rimossi !", "Alcuni file saranno rimossi al riavvio !", "Disinstallare %s ?"],
    1043: ["Ja", "Nee", "OK", "Sluiten", "Bezig met verwijderen . . .", "Het verwijderen is voltooid !",
           "Het verwijderen is mislukt !", "Sommige bestanden zijn niet verwijderd !", "Sommige bestanden worden bij herstart verwijderd !", "Wilt u %s verwijderen ?"],
    1046: ["Sim", "Não", "OK", "Fechar", "Desinstalando . . .", "A desinstalação foi concluída !",
           "A desinstalação falhou !", "Alguns arquivos não foram removidos !", "Alguns arquivos serão removidos ao reiniciar !", "Deseja desinstalar o %s ?"],
    1053: ["Ja", "Nej", "OK", "Stäng", "Avinstallerar . . .", "Avinstallationen är klar !",
           "Avinstallationen misslyckades !", "Vissa filer kunde inte tas bort !", "Vissa filer tas bort vid omstart !", "Vill du avinstallera %s ?"],
    1049: ["Да", "Нет", "ОК", "Закрыть", "Удаление . . .", "Удаление завершено !",
           "Удаление не удалось !", "Некоторые файлы не удалось удалить !", "Некоторые файлы будут удалены при перезагрузке !", "Удалить %s ?"],
    1041: ["はい", "いいえ", "OK", "閉じる", "アンインストールしています . . .",
           "アンインストールが完了しました !", "アンインストールに失敗しました !", "一部のファイルを削除できませんでした !", "一部のファイルは再起動時に削除されます !",
           "%s をアンインストールしますか ?"],
    2052: ["是", "否", "确定", "关闭", "正在卸载 . . .", "卸载已完成 !", "卸载失败 !", "部分文件无法删除 !", "部分文件将在重新启动时删除 !", "要卸载 %s 吗 ?"],
    1028: ["是", "否", "確定", "關閉", "正在解除安裝 . . .", "解除安裝已完成 !", "解除安裝失敗 !", "部分檔案無法刪除 !", "部分檔案將在重新啟動時刪除 !",
           "要解除安裝 %s 嗎 ?"],
    1042: ["예", "아니요", "확인", "닫기", "제거하는 중 . . .", "제거가 완료되었습니다 !",
           "제거하지 못했습니다 !", "일부 파일을 제거하지 못했습니다 !", "일부 파일은 다시 시작할 때 제거됩니다 !", "%s을(를) 제거하시겠습니까 ?"],
    1025: ["نعم", "لا", "موافق", "إغلاق", "جارٍ إلغاء التثبيت . . .", "اكتمل إلغاء التثبيت !",
           "فشل إلغاء التثبيت !", "تعذرت إزالة بعض الملفات !", "ستتم إزالة بعض الملفات عند إعادة التشغيل !", "هل تريد إلغاء تثبيت %s ؟"],
}


def install_texts(lcid):
    if lcid == 1031:
        return INSTALL_GERMAN
    row = _INSTALL_ROWS.get(lcid)
    return dict(zip(_INSTALL_IDS, row)) if row else None


def uninstall_texts(lcid):
    if lcid == 1031:
        return UNINSTALL_GERMAN
    row = _UNINSTALL_ROWS.get(lcid)
    return dict(zip(_UNINSTALL_IDS, row)) if row else None


def license_text(lcid):
    return LICENSE_GERMAN if lcid == 1031 else LICENSE_ENGLISH
