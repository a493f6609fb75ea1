with invoices as (
    select * from __ref('stg_billing__invoices')
),
payments as (
    select * from __ref('stg_billing__payments')
),
customers as (
    select * from __ref('dim_customers')
),

paid as (
    select invoice_id, sum(amount) as paid_amount, max(paid_at) as last_paid_at
    from payments
    where status = 'settled'
    group by invoice_id
),

open_invoices as (
    select
        i.invoice_id,
        i.customer_id,
        i.issued_on,
        i.due_on,
        i.total_amount,
        coalesce(p.paid_amount, 0) as paid_amount,
        i.total_amount - coalesce(p.paid_amount, 0) as open_amount,
        current_date - i.due_on as days_past_due
    from invoices i
    left join paid p using (invoice_id)
    where i.status not in ('void', 'draft')
      and i.total_amount - coalesce(p.paid_amount, 0) > 0.005
)

select
    c.customer_id,
    c.customer_name,
    c.account_manager,
    sum(o.open_amount) as total_open,
    sum(o.open_amount) filter (where o.days_past_due <= 0) as current_amount,
    sum(o.open_amount) filter (where o.days_past_due between 1 and 30) as past_due_1_30,
    sum(o.open_amount) filter (where o.days_past_due between 31 and 60) as past_due_31_60,
    sum(o.open_amount) filter (where o.days_past_due between 61 and 90) as past_due_61_90,
    sum(o.open_amount) filter (where o.days_past_due > 90) as past_due_over_90,
    max(o.days_past_due) as oldest_days_past_due,
    count(*) as open_invoice_count
from open_invoices o
join customers c on c.customer_id = o.customer_id
group by c.customer_id, c.customer_name, c.account_manager
order by total_open desc
fetch first 500 rows only
