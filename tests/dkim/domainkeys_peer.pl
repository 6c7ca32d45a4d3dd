#!/usr/bin/perl
# Signs or verifies a DomainKey-Signature with Mail::DKIM, the key record coming from a file instead of DNS.
#   domainkeys_peer.pl sign KEY.pem DOMAIN SELECTOR METHOD HEADERS < message > signature field
#   domainkeys_peer.pl verify RECORD_FILE < message          prints the result ("pass", "fail" ...)
use strict;
use warnings;
use Mail::DKIM::Signer;
use Mail::DKIM::Verifier;
use Mail::DKIM::DkSignature;
use Mail::DKIM::PrivateKey;
use Net::DNS::RR;

binmode STDIN;
binmode STDOUT;
my $mode = shift @ARGV;
my $message = do { local $/; <STDIN> };

if ($mode eq 'sign') {
    my ($keyFile, $domain, $selector, $method, $headers) = @ARGV;
    my $signer = Mail::DKIM::Signer->new(
        KeyFile => $keyFile,
        Policy  => sub {
            my $s = shift;
            $s->add_signature(Mail::DKIM::DkSignature->new(
                Algorithm => 'rsa-sha1', Method => $method, Headers => $headers,
                Domain => $domain, Selector => $selector,
                Key => Mail::DKIM::PrivateKey->load(File => $keyFile)));
            return;
        });
    $signer->PRINT($message);
    $signer->CLOSE;
    print $signer->signature->as_string, "\r\n";
} else {
    my ($recordFile) = @ARGV;
    open(my $in, '<', $recordFile) or die;
    my $record = do { local $/; <$in> };
    no warnings 'redefine';
    *Mail::DKIM::DNS::query = sub {
        my ($name, $type) = @_;
        return (Net::DNS::RR->new(name => $name, type => 'TXT', txtdata => $record));
    };
    my $verifier = Mail::DKIM::Verifier->new();
    $verifier->PRINT($message);
    $verifier->CLOSE;
    print $verifier->result, " ", ($verifier->result_detail // ''), "\n";
}
