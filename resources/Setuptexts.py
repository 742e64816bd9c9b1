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
