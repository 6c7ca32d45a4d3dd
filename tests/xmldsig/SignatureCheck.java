// Verifies the first XML signature of a file with Apache Santuario, a second judge beside xmlsec1.
//
// usage: java SignatureCheck FILE [--der KEY.der | --hmac KEY.bin]
// Without a key, the key or certificate that KeyInfo holds is used. Prints "valid" and exits 0, or prints the reason
// and exits 1.
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.Key;
import java.security.KeyFactory;
import java.security.PublicKey;
import java.security.cert.X509Certificate;
import java.security.spec.X509EncodedKeySpec;

import javax.crypto.spec.SecretKeySpec;
import javax.xml.parsers.DocumentBuilderFactory;

import org.apache.xml.security.Init;
import org.apache.xml.security.keys.KeyInfo;
import org.apache.xml.security.signature.SignedInfo;
import org.apache.xml.security.signature.XMLSignature;
import org.w3c.dom.Attr;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NamedNodeMap;
import org.w3c.dom.Node;
import org.w3c.dom.NodeList;

public final class SignatureCheck {
    private static final String DS = "http://www.w3.org/2000/09/xmldsig#";

    public static void main(String[] args) throws Exception {
        Init.init();
        DocumentBuilderFactory factory = DocumentBuilderFactory.newInstance();
        factory.setNamespaceAware(true);
        factory.setFeature("http://apache.org/xml/features/disallow-doctype-decl", true);
        Document document = factory.newDocumentBuilder().parse(Path.of(args[0]).toFile());
        markIds(document.getDocumentElement());
        NodeList signatures = document.getElementsByTagNameNS(DS, "Signature");
        if (signatures.getLength() == 0) {
            fail("no Signature element");
        }
        XMLSignature signature = new XMLSignature((Element) signatures.item(0), "");
        Key key = args.length > 2 ? givenKey(args[1], Files.readAllBytes(Path.of(args[2]))) : keyInfoKey(signature);
        if (key == null) {
            fail("no key in KeyInfo");
        }
        if (signature.checkSignatureValue(key)) {
            System.out.println("valid");
            return;
        }
        SignedInfo signedInfo = signature.getSignedInfo();
        StringBuilder reason = new StringBuilder("signature value or reference digest does not match;");
        for (int index = 0; index < signedInfo.getLength(); ++index) {
            reason.append(" reference ").append(index).append(signedInfo.getVerificationResult(index) ? " ok" : " bad");
        }
        fail(reason.toString());
    }

    private static Key givenKey(String kind, byte[] bytes) throws Exception {
        if (kind.equals("--hmac")) {
            return new SecretKeySpec(bytes, "HmacSHA256");
        }
        for (String algorithm : new String[] {"RSA", "EC", "DSA"}) {
            try {
                return KeyFactory.getInstance(algorithm).generatePublic(new X509EncodedKeySpec(bytes));
            } catch (java.security.spec.InvalidKeySpecException wrongAlgorithm) {
                // try the next one
            }
        }
        fail("key not readable");
        return null;
    }

    private static Key keyInfoKey(XMLSignature signature) throws Exception {
        KeyInfo keyInfo = signature.getKeyInfo();
        if (keyInfo == null) {
            return null;
        }
        X509Certificate certificate = keyInfo.getX509Certificate();
        PublicKey key = certificate != null ? certificate.getPublicKey() : keyInfo.getPublicKey();
        return key;
    }

    /** Same-document references name their element by an attribute called Id, ID or id. */
    private static void markIds(Element element) {
        NamedNodeMap attributes = element.getAttributes();
        for (int index = 0; index < attributes.getLength(); ++index) {
            Attr attribute = (Attr) attributes.item(index);
            String name = attribute.getLocalName() != null ? attribute.getLocalName() : attribute.getName();
            if (name.equalsIgnoreCase("id")) {
                element.setIdAttributeNode(attribute, true);
            }
        }
        for (Node child = element.getFirstChild(); child != null; child = child.getNextSibling()) {
            if (child instanceof Element) {
                markIds((Element) child);
            }
        }
    }

    private static void fail(String reason) {
        System.out.println(reason);
        System.exit(1);
    }
}
